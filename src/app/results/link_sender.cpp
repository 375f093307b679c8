/*
 * Runs each batch of magnet items on a thread of its own, kept in threads_ under a number from
 * next_batch_. The thread sends the items one at a time through a SendSession until they run out
 * or the session ends. It then posts finish back to the sender's thread, which joins and drops the
 * thread before emitting batch_done. Cancellation uses a shared atomic flag that each batch copies
 * when it starts.
 */
#include "app/results/link_sender.h"

#include "send/send_session.h"

namespace korvane {

LinkSender::LinkSender(QObject* parent) : QObject(parent) {}

LinkSender::~LinkSender() {
  *cancel_ = true;
  for (auto& [batch, thread] : threads_) thread.join();
}

void LinkSender::cancel() {
  *cancel_ = true;
  // Batches already running keep the old flag, now true; a fresh flag lets batches sent afterwards
  // run.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
}

void LinkSender::send(const ClientSettings& client, std::vector<MagnetItem> items) {
  const int batch = next_batch_++;
  threads_.emplace(
      batch, std::thread([this, batch, client, items = std::move(items), cancel = cancel_] {
        SendOutcome outcome;
        outcome.client = QString::fromStdString(client.name);
        outcome.total = static_cast<int>(items.size());
        {
          SendSession session(client, cancel.get());
          for (size_t i = 0; i < items.size() && !session.ended(); ++i) {
            const Status status = session.send(items[i]);
            if (status) {
              ++outcome.accepted;
            } else if (const QString why = QString::fromStdString(status.message());
                       !outcome.failures.contains(why)) {
              outcome.failures.push_back(why);
            }
          }
          // Read while the session still exists; the block then ends, so the session is destroyed
          // before the outcome is posted.
          outcome.cancelled = session.cancelled();
        }
        // Queued to this object: dropped when it is gone first.
        QMetaObject::invokeMethod(
            this, [this, batch, outcome] { finish(batch, outcome); }, Qt::QueuedConnection);
      }));
}

void LinkSender::finish(int batch, const SendOutcome& outcome) {
  // The thread has posted its last word; it ends at once.
  if (auto found = threads_.find(batch); found != threads_.end()) {
    found->second.join();
    threads_.erase(found);
  }
  // Emitted after the thread is erased, so batches_running() called from a slot no longer counts
  // this batch.
  Q_EMIT batch_done(outcome);
}

}  // namespace korvane

#include "moc_link_sender.cpp"
