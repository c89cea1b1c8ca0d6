/*
 * Implements loading, saving and preparing for the host. The file name is recorded only after a
 * load or save succeeds. Each run is prepared into a separate report, then copied over or appended
 * to the earlier pages, so a failed run leaves those pages as they were.
 */
#include "ReportHost.h"

namespace vrep {

ReportHost::ReportHost() : m_functions(FunctionRegistry::global()) {}

void ReportHost::setReport(const Report &r, const QString &fileName)
{
    m_report = r;
    m_fileName = fileName;
}

bool ReportHost::loadFromFile(const QString &path, QString *error)
{
    // Cleared first so that a failed load leaves no file name behind.
    m_fileName.clear();
    if (!loadTemplateFile(path, m_report, error)) return false;
    m_fileName = path;
    return true;
}

bool ReportHost::saveToFile(const QString &path, QString *error)
{
    if (!saveTemplateFile(path, m_report, error)) return false;
    m_fileName = path;
    return true;
}

bool ReportHost::prepare(bool clearLast, QString *error, const PageProgress &progress)
{
    if (!hasTemplate()) {
        if (error) *error = QStringLiteral("没有加载报表模板");
        return false;
    }
    PreparedReport one;
    if (!prepareReport(m_report, m_sources, m_functions, m_variables, one, error, progress)) return false;
    if (clearLast) m_prepared = one;
    else m_prepared.append(one);
    return true;
}

} // namespace vrep
