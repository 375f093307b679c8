// The single-instance guard: at most one copy of a given version runs for a
// user at a time. It is a lock file named after the instance name (which
// holds the version) in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// temporary folder), held until the process ends. A lock left by a copy that
// crashed or was killed is taken over; a copy of another version has another
// name and is let through. A later start that is refused asks the copy that
// runs to show its window, through a local socket beside the lock on which
// that copy listens (InstanceListener); a copy that does not listen (of an
// older build) is left as it is. UI thread only.
#ifndef KORVANE_APP_INSTANCE_GUARD_H_
#define KORVANE_APP_INSTANCE_GUARD_H_

#include <QObject>
#include <QString>

class QLocalServer;

namespace korvane {

// The lock file for `instance_name`; characters that cannot stand in a file
// name become '_'.
QString instance_lock_path(const QString& instance_name);

// The local socket for `instance_name`, beside its lock; in the temporary
// folder, which every user shares, its name holds the user's id too.
QString instance_socket_path(const QString& instance_name);

// True when this copy may go on under `instance_name`: it now holds the lock
// until the process ends (a second call for the same lock is true again).
// False when another running copy holds it. When no lock can be made at all
// (no writable folder) the copy runs unguarded: true.
bool single_instance_guard(const QString& instance_name);

// What a later start sends to the copy that runs.
inline constexpr char kShowWindowRequest[] = "show\n";

// Asks the copy listening for `instance_name` to show its window: connects,
// sends kShowWindowRequest and waits up to `wait_ms` for it to be written.
// False when nothing listens there or the request could not be written.
bool ask_running_copy_to_show(const QString& instance_name, int wait_ms = 1000);

// Listens, in the copy that holds the lock, for the requests of later starts
// on instance_socket_path (only the user may connect). A socket file left by
// a copy that crashed is replaced.
class InstanceListener : public QObject {
  Q_OBJECT

 public:
  explicit InstanceListener(const QString& instance_name, QObject* parent = nullptr);

  // False when the socket could not be made (the copy then runs on unheard).
  bool listening() const;

 Q_SIGNALS:
  // A later start asked for the window.
  void show_requested();

 private:
  void take_connection();

  QLocalServer* server_;
};

}  // namespace korvane

#endif  // KORVANE_APP_INSTANCE_GUARD_H_
