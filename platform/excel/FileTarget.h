#pragma once
// A file written by a library that wants a path: it writes to a temporary file beside the
// target, and commit() puts that file in the target's place in one step. Without commit the
// temporary file is removed and the target is untouched.

#include <QString>

namespace vexcel {

class FileTarget {
public:
    explicit FileTarget(const QString &target);
    ~FileTarget();
    FileTarget(const FileTarget &) = delete;
    FileTarget &operator=(const FileTarget &) = delete;

    bool ok() const { return !m_tempPath.isEmpty(); }
    QString error() const { return m_error; }
    QString tempPath() const { return m_tempPath; }
    bool commit();

private:
    QString m_target;
    QString m_tempPath;
    QString m_error;
    bool m_done = false;
};

} // namespace vexcel
