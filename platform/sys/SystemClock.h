#pragma once
// Setting the computer's clock. Only a process with the right to change the system time
// (the CAP_SYS_TIME capability, which an administrator can grant to the program file with
// "setcap cap_sys_time+ep") may do it; the program never needs to run as root for anything
// else, and without that right the call fails and says why.

#include <QString>
#include <QtGlobal>

namespace vsys {

// Sets the system clock to the given UTC time (milliseconds since 1970-01-01). False with the
// reason in *error when the clock was not set.
bool setSystemClock(qint64 msecsSinceEpochUtc, QString *error);

} // namespace vsys
