#pragma once
// One report object of the program: a template loaded from a file, the data sets and
// functions it reads, and the pages prepared from it. Preparing may append the pages of
// several runs (one per bill) into one report. No widget is touched here; the preview and
// the designer take a host (ReportUi.h).

#include "ReportEngine.h"
#include "TemplateIO.h"

namespace vrep {

class ReportHost {
public:
    ReportHost();

    Report &report() { return m_report; }
    const Report &report() const { return m_report; }
    void setReport(const Report &r, const QString &fileName = QString());

    // Loads a template file. On failure the host holds no template (never the previous one)
    // and *error tells why.
    bool loadFromFile(const QString &path, QString *error = nullptr);
    bool saveToFile(const QString &path, QString *error = nullptr);
    QString fileName() const { return m_fileName; }
    bool hasTemplate() const { return !m_report.bands.isEmpty(); }

    DataSources &datasets() { return m_sources; }
    const DataSources &datasets() const { return m_sources; }
    FunctionRegistry &functions() { return m_functions; }
    const FunctionRegistry &functions() const { return m_functions; }
    Variables &variables() { return m_variables; }

    ReportObject *findObject(const QString &name) { return m_report.findObject(name); }

    // Prepares the template with the current data. clearLast false appends the new pages to
    // those prepared before. False with a reason; the pages prepared before stay.
    bool prepare(bool clearLast, QString *error = nullptr, const PageProgress &progress = PageProgress());
    PreparedReport &prepared() { return m_prepared; }
    const PreparedReport &prepared() const { return m_prepared; }
    void clearPrepared() { m_prepared.clear(); }

private:
    Report m_report;
    QString m_fileName;
    DataSources m_sources;
    FunctionRegistry m_functions;
    Variables m_variables;
    PreparedReport m_prepared;
};

} // namespace vrep
