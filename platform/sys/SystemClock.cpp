#include "SystemClock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vsys {

bool setSystemClock(qint64 msecsSinceEpochUtc, QString *error)
{
    if (msecsSinceEpochUtc <= 0) {
        if (error)
            *error = QStringLiteral("时间无效");
        return false;
    }
    timespec ts;
    ts.tv_sec = time_t(msecsSinceEpochUtc / 1000);
    ts.tv_nsec = long(msecsSinceEpochUtc % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &ts) == 0)
        return true;
    const int err = errno;
    if (error) {
        if (err == EPERM)
            *error = QStringLiteral("当前用户没有修改系统时间的权限");
        else
            *error = QString::fromLocal8Bit(std::strerror(err));
    }
    return false;
}

} // namespace vsys
