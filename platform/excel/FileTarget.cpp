#include "platform/excel/FileTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace vexcel {

FileTarget::FileTarget(const QString &target) : m_target(target)
{
    const QFileInfo fi(target);
    QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/.") + fi.fileName()
                       + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        m_error = tmp.errorString();
        return;
    }
    m_tempPath = tmp.fileName();
    tmp.close();
}

FileTarget::~FileTarget()
{
    if (!m_done && !m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

bool FileTarget::commit()
{
    if (m_tempPath.isEmpty())
        return false;
    QFile::setPermissions(m_tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                          | QFile::ReadOther);
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(m_tempPath).toStdString(),
                            QFile::encodeName(m_target).toStdString(), ec);
    if (ec) {
        m_error = QString::fromStdString(ec.message());
        return false;
    }
    m_done = true;
    return true;
}

} // namespace vexcel
