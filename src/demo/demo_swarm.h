// The demo's swarm: a few small torrents whose files are written at start
// into a temporary folder of their own and seeded on 127.0.0.1 (a
// LoopbackSeeder) on the demo's tracker, so that a check of a demo row finds
// real files, a seeder and the warnings where the site's row contradicts
// them, without leaving the machine.
//
// The torrents: 演示 电影 1080p (a film and a program beside it), 演示 专辑
// (three audio files and a cover) and 演示 文档 (a text and a table in a
// folder), a few hundred kilobytes together; the files' bytes are the same on
// every start, and so are the hashes.
#ifndef KORVANE_DEMO_DEMO_SWARM_H_
#define KORVANE_DEMO_DEMO_SWARM_H_

#include <memory>
#include <string>
#include <vector>

#include "demo/demo_pages.h"

namespace korvane {

class LoopbackSeeder;

class DemoSwarm {
 public:
  // Writes the files and seeds them, announcing to `tracker`. torrents() is
  // empty when the folder or its files could not be written.
  explicit DemoSwarm(const std::string& tracker);
  // Ends the seeder and removes the folder.
  ~DemoSwarm();
  DemoSwarm(const DemoSwarm&) = delete;
  DemoSwarm& operator=(const DemoSwarm&) = delete;

  // The torrents seeded, in the order above.
  const std::vector<DemoTorrent>& torrents() const { return torrents_; }

 private:
  std::string folder_;
  std::unique_ptr<LoopbackSeeder> seeder_;
  std::vector<DemoTorrent> torrents_;
};

}  // namespace korvane

#endif  // KORVANE_DEMO_DEMO_SWARM_H_
