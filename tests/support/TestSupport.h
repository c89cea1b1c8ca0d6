#pragma once
// A program folder in a temporary directory with freshly created, keyed data files and the
// three connection definitions registered: what every data test starts from.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vdb {
class Connection;
}

class TestProgramDir {
public:
    // Creates the folder, the data files (with the default key unless one is given) and
    // registers the connection definitions under new names.
    explicit TestProgramDir(const QString &key = QString());
    ~TestProgramDir();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString path() const;
    QString key() const { return m_key; }
    // Reads a whole file of the folder (relative name).
    QByteArray readFile(const QString &rel) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_key;
    QString m_error;
};

// Writes a business file as the program wrote it at schema version `version`: the first
// version's schema with the shipped rows (dbver 1), led up by the shipped upgrade statements
// of each later version as the start-up upgrade runs them; new pages of pageSize bytes. An
// existing file is replaced. Empty on success, else the fault.
QString makeBusinessFileOfVersion(const QString &path, const QString &key, int version, int pageSize);

// The SHA-256 of a file's bytes (empty when it can't be read): a file's bytes before and after.
QByteArray fileSha256(const QString &path);

// The permission bits of a file or folder (0600 ...), -1 when it is not there.
int fileMode(const QString &path);

// The source tree (VEL_SOURCE_DIR in the test environment).
QString sourceDir();

// Lets a test write what the program's connections refuse (the engine's defensive mode): the
// schema through PRAGMA writable_schema, the rows of a search index's own tables. For crafting
// damaged or hostile files only.
void allowSchemaWrites(vdb::Connection &c);
