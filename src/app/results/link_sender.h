// Hands magnet links to a torrent client (src/send) off the UI thread: each
// batch runs on a thread of its own as one SendSession, its links one after
// the other, so that the window goes on while a client answers slowly or not
// at all; the batch ends at the first client that cannot be reached. The
// outcome of a batch comes back on the UI thread. cancel() ends every batch
// at once (a request in flight is aborted within about a second, a command
// stopped); destroying the sender cancels and joins the threads. UI thread
// only.
#ifndef KORVANE_APP_LINK_SENDER_H_
#define KORVANE_APP_LINK_SENDER_H_

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "send/magnet_sender.h"
#include "user/client_settings.h"

namespace korvane {

// What became of one batch.
struct SendOutcome {
  QString client;  // the client's name
  int accepted = 0;
  int total = 0;
  // The clients' answers to the links not accepted, each once, in order.
  QStringList failures;
  bool cancelled = false;  // cancel() ended the batch
};

class LinkSender : public QObject {
  Q_OBJECT

 public:
  explicit LinkSender(QObject* parent = nullptr);
  ~LinkSender() override;

  // Sends `items` to `client`; batch_done follows.
  void send(const ClientSettings& client, std::vector<MagnetItem> items);
  // Ends every batch now running; their outcomes say cancelled. Later
  // batches go as usual.
  void cancel();
  // Batches not yet done.
  int batches_running() const { return static_cast<int>(threads_.size()); }

 Q_SIGNALS:
  void batch_done(const korvane::SendOutcome& outcome);

 private:
  void finish(int batch, const SendOutcome& outcome);

  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::map<int, std::thread> threads_;
  int next_batch_ = 0;
};

}  // namespace korvane

#endif  // KORVANE_APP_LINK_SENDER_H_
