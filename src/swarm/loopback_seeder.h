// A seeder on 127.0.0.1 for the demo's swarm: a libtorrent session that
// makes torrents of folders on disk and seeds them, announcing to one
// tracker. It listens on 127.0.0.1 only (a port the system picks), with the
// DHT, local service discovery, UPnP and NAT-PMP off, so nothing it does
// leaves the machine.
#ifndef KORVANE_SWARM_LOOPBACK_SEEDER_H_
#define KORVANE_SWARM_LOOPBACK_SEEDER_H_

#include <memory>
#include <string>

namespace korvane {

class LoopbackSeeder {
 public:
  LoopbackSeeder();
  // Ends the session (the tracker is told that it left, for at most a
  // second).
  ~LoopbackSeeder();
  LoopbackSeeder(const LoopbackSeeder&) = delete;
  LoopbackSeeder& operator=(const LoopbackSeeder&) = delete;

  // Makes a torrent of `parent`/`name` (a file or a folder, 16 KiB pieces)
  // and seeds it at once from there, announcing to `tracker`. Returns its
  // info-hash (v1, 40 lower-case hex digits), or "" when the files cannot be
  // read.
  std::string seed(const std::string& parent, const std::string& name, const std::string& tracker);

  // The port it listens on (127.0.0.1); 0 before it listens.
  int port() const;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace korvane

#endif  // KORVANE_SWARM_LOOPBACK_SEEDER_H_
