// The single-instance guard: at most one copy of a given version runs for a
// user at a time. It is a lock file named after the instance name (which
// holds the version) in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// temporary folder), held until the process ends. A lock left by a copy that
// crashed or was killed is taken over; a copy of another version has another
// name and is let through. UI thread only.
#ifndef KORVANE_APP_INSTANCE_GUARD_H_
#define KORVANE_APP_INSTANCE_GUARD_H_

#include <QString>

namespace korvane {

// The lock file for `instance_name`; characters that cannot stand in a file
// name become '_'.
QString instance_lock_path(const QString& instance_name);

// True when this copy may go on under `instance_name`: it now holds the lock
// until the process ends (a second call for the same name is true again).
// False when another running copy holds it. When no lock can be made at all
// (no writable folder) the copy runs unguarded: true.
bool single_instance_guard(const QString& instance_name);

}  // namespace korvane

#endif  // KORVANE_APP_INSTANCE_GUARD_H_
