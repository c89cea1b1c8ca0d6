#include "FileSafety.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdb {

namespace {

thread_local int tLastErrno = 0;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            tLastErrno = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool isRegularFile(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString chosenFileFault(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        return QStringLiteral("文件不存在");
    return S_ISREG(st.st_mode) ? QString() : QStringLiteral("所选文件不是普通文件");
}

bool createPrivateFile(const QString &path)
{
    tLastErrno = 0;
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        tLastErrno = errno;
        return false;
    }
    ::fchmod(fd, 0600);   // whatever the process's umask
    ::close(fd);
    return true;
}

bool makePrivateFolder(const QString &folder)
{
    tLastErrno = 0;
    const QString abs = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(abs).isDir())
        return true;
    const QString parent = QFileInfo(abs).absolutePath();
    if (parent != abs && !makePrivateFolder(parent))
        return false;
    if (::mkdir(native(abs).constData(), 0700) != 0 && errno != EEXIST) {
        tLastErrno = errno;
        return false;
    }
    ::chmod(native(abs).constData(), 0700);
    return QFileInfo(abs).isDir();
}

void makePrivate(const QString &path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    ::chmod(native(path).constData(), st.st_mode & 0700);
}

bool copyFilePrivate(const QString &from, const QString &to, QString *error)
{
    tLastErrno = 0;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        tLastErrno = errno;
        return fail(QStringLiteral("无法读取文件：%1").arg(from));
    }
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        tLastErrno = errno;
        ::close(in);
        return fail(QStringLiteral("无法建立文件：%1").arg(to));
    }
    ::fchmod(out, 0600);
    bool ok = true;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), size_t(buf.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            tLastErrno = errno;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(out, buf.constData(), n)) {
            ok = false;
            break;
        }
    }
    if (ok && ::fsync(out) != 0) {
        tLastErrno = errno;
        ok = false;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        tLastErrno = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(native(to).constData());
        return fail(QStringLiteral("无法复制文件：%1").arg(from));
    }
    return true;
}

bool syncPath(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameReplacing(const QString &from, const QString &to)
{
    tLastErrno = 0;
    if (std::rename(native(from).constData(), native(to).constData()) != 0) {
        tLastErrno = errno;
        return false;
    }
    syncPath(QFileInfo(to).absolutePath());
    return true;
}

bool lastFileErrorIsDiskFull()
{
    return tLastErrno == ENOSPC || tLastErrno == EDQUOT;
}

int lastFileErrno()
{
    return tLastErrno;
}

void crashPoint(const char *step)
{
    const char *at = std::getenv("VEL_TEST_CRASH_AT");
    if (at && std::strcmp(at, step) == 0)
        ::kill(::getpid(), SIGKILL);
}

} // namespace vdb
