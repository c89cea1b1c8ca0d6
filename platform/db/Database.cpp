#include "Database.h"
#include "Keying.h"
#include "NameOrder.h"
#include "SqlDialect.h"
#include "TextIndex.h"
#include "FileSafety.h"
#include "WriteFault.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QStorageInfo>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdb {

namespace {

std::atomic<int> gBusyTimeoutMs{15000};

// The engine's code for a file call's errno that names a fault of the file (0 for another).
int codeOfErrno(int err)
{
    switch (writeFaultOfErrno(err)) {
    case WriteFault::DiskFull: return SQLITE_FULL;
    case WriteFault::ReadOnly: return SQLITE_READONLY;
    default: return 0;
    }
}

QString errText(sqlite3 *db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

void configure(sqlite3 *db, bool readOnly)
{
    sqlite3_busy_timeout(db, gBusyTimeoutMs.load());
    if (!readOnly) {
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    registerAccessFunctions(db);
    registerTextIndexTokenizer(db);
    registerNameCollation(db);
}

} // namespace

namespace {

// The program's files are in SQLCipher's version 3 format (SHA-1 page codes, 64000 key
// derivation rounds, 1 KiB pages unless told otherwise): the engine's defaults for every file
// it keys, an attached one included, are that format's.
void useVersion3Format()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA cipher_default_compatibility = 3", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
}

} // namespace

void guardConnection(sqlite3 *db, bool writer)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, writer ? 1 : 0, nullptr);
    sqlite3_exec(db, "PRAGMA cell_size_check = ON; PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
}

void applyKey(sqlite3 *db, const QString &key, int pageSize)
{
    useVersion3Format();
    const QByteArray k = key.toUtf8();
    if (k.isEmpty())
        return;
    sqlite3_key(db, k.constData(), k.size());
    sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
    if (pageSize != kLegacyPageSize)
        sqlite3_exec(db, QByteArray("PRAGMA cipher_page_size=" + QByteArray::number(pageSize)).constData(), nullptr,
                     nullptr, nullptr);
}

namespace {

// Opens and keys a file with one page size and reads it at once (a wrong key or page size
// only fails at the first read). Null with *rc set when the read failed.
sqlite3 *openKeyed(const QString &filePath, const QString &key, const OpenOptions &opt, int pageSize, int *rc,
                   QString *msg, int *sysErrno)
{
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= opt.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (opt.create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray path = QFile::encodeName(filePath);
    *rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (*rc != SQLITE_OK) {
        const QString m = errText(db, *rc);
        sqlite3_close(db);
        throw DbError(QStringLiteral("无法打开数据库：%1").arg(m), *rc);
    }
    applyKey(db, key, pageSize);
    guardConnection(db, !opt.readOnly);
    // Another connection may hold a lock at this moment (a WAL recovery, a writer): wait for
    // it here too, not only in the statements that follow.
    sqlite3_busy_timeout(db, gBusyTimeoutMs.load());
    *rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (*rc != SQLITE_OK) {
        *msg = errText(db, *rc);
        // which I/O error (the shared-memory file of a WAL file that can't grow on a full disk)
        if (*rc == SQLITE_IOERR)
            *rc = sqlite3_extended_errcode(db);
        *sysErrno = sqlite3_system_errno(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

// ---------------------------------------------------------------------------
// The file each handle opened

namespace {

// Which file a handle opened, by the device and inode its path named then: a write checks
// that the path still names that file, so that nothing is written into a data file that was
// removed or replaced meanwhile (and is gone with the program's last handle to it).
struct FileIdentity {
    QByteArray path;
    dev_t dev = 0;
    ino_t ino = 0;
};
QMutex identityMutex;
QHash<sqlite3 *, FileIdentity> identityByHandle;

void recordIdentity(sqlite3 *db, const QString &filePath)
{
    FileIdentity id;
    id.path = QFile::encodeName(filePath);
    struct stat st;
    if (::stat(id.path.constData(), &st) != 0)
        return;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    QMutexLocker lock(&identityMutex);
    identityByHandle.insert(db, id);
}

void forgetIdentity(sqlite3 *db)
{
    QMutexLocker lock(&identityMutex);
    identityByHandle.remove(db);
}

// What became of the file a handle opened.
enum class FileState { InPlace, Gone, Emptied };

// InPlace while the handle's path names the file the handle opened (also by the engine's own
// record of the file it holds open) and the file still holds its pages: a data file is never
// empty once made, so one of 0 bytes was cut short under the handle.
FileState fileState(sqlite3 *db)
{
    FileIdentity id;
    {
        QMutexLocker lock(&identityMutex);
        const auto it = identityByHandle.constFind(db);
        if (it == identityByHandle.cend())
            return FileState::InPlace;
        id = *it;
    }
    struct stat st;
    if (::stat(id.path.constData(), &st) != 0 || st.st_dev != id.dev || st.st_ino != id.ino)
        return FileState::Gone;
    int moved = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        return FileState::Gone;
    return st.st_size == 0 ? FileState::Emptied : FileState::InPlace;
}

} // namespace

namespace {

// True when the file system of a file has no room left for another page.
bool noRoomLeft(const QString &filePath)
{
    const QStorageInfo fs(QFileInfo(filePath).absolutePath());
    return fs.isValid() && fs.bytesAvailable() < kPageSize;
}

} // namespace

DbError firstReadError(const QString &filePath, int rc, int sysErrno, const QString &msg)
{
    // The first read fails alike for a wrong key and for a file that can't be read: a full
    // disk (the log's shared memory can't be made) is named as such, not as the key.
    const bool fullByCode = writeFaultOfCode(rc) == WriteFault::DiskFull;
    if (fullByCode
        || ((rc & 0xff) == SQLITE_IOERR && (writeFaultOfErrno(sysErrno) == WriteFault::DiskFull || noRoomLeft(filePath))))
        return DbError(QStringLiteral("无法打开数据文件：%1").arg(writeFaultText(WriteFault::DiskFull)),
                       fullByCode ? rc : SQLITE_FULL);
    return DbError(QStringLiteral("数据库密码错误或文件已损坏：%1").arg(msg), rc);
}

void setBusyTimeout(int ms)
{
    gBusyTimeoutMs.store(ms > 0 ? ms : 0);
}

sqlite3 *openRaw(const QString &filePath, const QString &key, const OpenOptions &opt)
{
    if (filePath == QLatin1String(":memory:")) {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString m = errText(db, rc);
            sqlite3_close(db);
            throw DbError(QStringLiteral("无法打开数据库：%1").arg(m), rc);
        }
        guardConnection(db, true);
        configure(db, false);
        return db;
    }
    if (!opt.create && !QFileInfo::exists(filePath))
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(filePath), kFileGoneCode);
    // A new database file is private to the user from its first byte (the engine's journal
    // files take the rights of the file they belong to).
    if (opt.create && !QFileInfo::exists(filePath) && !createPrivateFile(filePath)) {
        const int code = codeOfErrno(lastFileErrno());
        if (code != 0)
            throw DbError(QStringLiteral("无法建立文件：%1").arg(filePath), code);
    }
    const QFileInfo fi(filePath);
    // A data file is never empty once made: the engine would take one of 0 bytes for a new,
    // empty database and write into it.
    if (!opt.create && fi.size() == 0)
        throw DbError(QStringLiteral("数据文件已损坏或被清空：%1").arg(filePath), kFileDamagedCode);
    // New files get the current page size; an existing one opens with the page size it was
    // written with (the current one, or the former 1 KiB pages).
    int rc = SQLITE_OK;
    int sysErrno = 0;
    QString msg;
    const bool existing = fi.exists() && fi.size() > 0;
    const int first = existing || opt.pageSize <= 0 ? kPageSize : opt.pageSize;
    sqlite3 *db = openKeyed(filePath, key, opt, first, &rc, &msg, &sysErrno);
    if (!db && rc == SQLITE_NOTADB && existing && !key.isEmpty())
        db = openKeyed(filePath, key, opt, kLegacyPageSize, &rc, &msg, &sysErrno);
    if (!db)
        throw firstReadError(filePath, rc, sysErrno, msg);
    configure(db, opt.readOnly);
    recordIdentity(db, filePath);
    return db;
}

int pageSizeOf(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    int size = kLegacyPageSize;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        size = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return size;
}

// ---------------------------------------------------------------------------
// Statements a pooled handle keeps

// The prepared statements of one pooled handle, kept between the data calls that borrow it, by
// the text they were given: a list prepares the same count and page statements again on every
// refresh and page turn, and preparing costs more than reading a page. A statement is taken
// out while it runs and put back reset with its bindings cleared; only the Connection holding
// the handle touches them.
struct HandleStatements {
    struct Entry {
        sqlite3_stmt *st;
        quint64 used;
    };
    static constexpr int capacity = 32;
    QHash<QString, Entry> byText;
    quint64 tick = 0;
    ~HandleStatements()
    {
        for (const Entry &e : std::as_const(byText))
            sqlite3_finalize(e.st);
    }
    sqlite3_stmt *take(const QString &sql)
    {
        auto it = byText.find(sql);
        if (it == byText.end())
            return nullptr;
        sqlite3_stmt *st = it->st;
        byText.erase(it);
        return st;
    }
    void put(const QString &sql, sqlite3_stmt *st)
    {
        if (byText.contains(sql)) {   // the same text ran twice at once
            sqlite3_finalize(st);
            return;
        }
        if (byText.size() >= capacity) {   // the one used longest ago makes room
            auto oldest = byText.begin();
            for (auto it = byText.begin(); it != byText.end(); ++it)
                if (it->used < oldest->used)
                    oldest = it;
            sqlite3_finalize(oldest->st);
            byText.erase(oldest);
        }
        byText.insert(sql, Entry{st, ++tick});
    }
};

namespace {
QMutex statementsMutex;
QHash<sqlite3 *, HandleStatements *> keptByHandle;

HandleStatements *statementsOf(sqlite3 *db)
{
    QMutexLocker lock(&statementsMutex);
    HandleStatements *&k = keptByHandle[db];
    if (!k)
        k = new HandleStatements;
    return k;
}
} // namespace

void closeRaw(sqlite3 *db)
{
    if (!db)
        return;
    HandleStatements *kept = nullptr;
    {
        QMutexLocker lock(&statementsMutex);
        kept = keptByHandle.take(db);
    }
    delete kept;   // finalised first: the file closes with the handle
    forgetIdentity(db);
    sqlite3_close_v2(db);
}

// ---------------------------------------------------------------------------
// Pool

struct Pool::Impl {
    struct Def {
        QString path;
        QString key;
        QVector<sqlite3 *> idle;
        quint64 generation = 0;
    };
    mutable QMutex mutex;
    QHash<QString, Def> defs;
    quint64 generation = 1;
    static constexpr int maxIdle = 16;
};

Pool::Pool() : d(std::make_unique<Impl>())
{
    // Rows with a date and a time become local times through the C library, which reads the
    // zone file again on every conversion while TZ is unset (a file look-up for each value of
    // each row read): name the same zone file, which it then reads once.
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

Pool &Pool::instance()
{
    static Pool p;
    return p;
}

void Pool::registerDef(const QString &name, const QString &filePath, const QString &key)
{
    QVector<sqlite3 *> toClose;
    {
        QMutexLocker lock(&d->mutex);
        auto it = d->defs.find(name);
        if (it != d->defs.end())
            toClose = it->idle;
        Impl::Def def;
        def.path = filePath;
        def.key = key;
        def.generation = ++d->generation;
        d->defs.insert(name, def);
    }
    for (sqlite3 *db : toClose)
        closeRaw(db);
}

void Pool::closeAll()
{
    QVector<sqlite3 *> toClose;
    {
        QMutexLocker lock(&d->mutex);
        for (auto &def : d->defs)
            toClose += def.idle;
        d->defs.clear();
        ++d->generation;
    }
    for (sqlite3 *db : toClose)
        closeRaw(db);
}

void Pool::closeIdle()
{
    QVector<sqlite3 *> toClose;
    {
        QMutexLocker lock(&d->mutex);
        for (auto &def : d->defs) {
            toClose += def.idle;
            def.idle.clear();
        }
    }
    for (sqlite3 *db : toClose)
        closeRaw(db);
}

QStringList Pool::defNames() const
{
    QMutexLocker lock(&d->mutex);
    return d->defs.keys();
}

QString Pool::filePath(const QString &defName) const
{
    QMutexLocker lock(&d->mutex);
    return d->defs.value(defName).path;
}

int Pool::idleCount(const QString &defName) const
{
    QMutexLocker lock(&d->mutex);
    return d->defs.value(defName).idle.size();
}

// ---------------------------------------------------------------------------
// Connection

namespace {
// Which definition generation a pooled handle belongs to; a handle from an older
// generation (the definitions were registered again) is closed on release.
QMutex genMutex;
QHash<sqlite3 *, quint64> handleGeneration;
} // namespace

Connection::Connection(const QString &defName) : m_def(defName), m_pooled(true)
{
    Pool &p = Pool::instance();
    QString path, key;
    quint64 gen = 0;
    {
        QMutexLocker lock(&p.d->mutex);
        auto it = p.d->defs.find(defName);
        if (it == p.d->defs.end())
            throw DbError(QStringLiteral("连接定义不存在：%1").arg(defName));
        if (!it->idle.isEmpty()) {
            m_db = it->idle.takeLast();
            m_statements = statementsOf(m_db);
            return;
        }
        path = it->path;
        key = it->key;
        gen = it->generation;
    }
    m_db = openRaw(path, key, {});
    m_statements = statementsOf(m_db);
    QMutexLocker lock(&genMutex);
    handleGeneration.insert(m_db, gen);
}

Connection::Connection(const QString &defName, const OpenOptions &opt) : m_def(defName), m_pooled(false)
{
    Pool &p = Pool::instance();
    QString path, key;
    {
        QMutexLocker lock(&p.d->mutex);
        auto it = p.d->defs.find(defName);
        if (it == p.d->defs.end())
            throw DbError(QStringLiteral("连接定义不存在：%1").arg(defName));
        path = it->path;
        key = it->key;
    }
    m_db = openRaw(path, key, opt);
}

Connection::Connection(const QString &filePath, const QString &key, const OpenOptions &opt)
    : m_pooled(false)
{
    m_db = openRaw(filePath, key, opt);
}

Connection::~Connection()
{
    if (!m_db)
        return;
    rollback();
    if (!m_pooled) {
        closeRaw(m_db);
        return;
    }
    Pool &p = Pool::instance();
    quint64 gen = 0;
    {
        QMutexLocker lock(&genMutex);
        gen = handleGeneration.value(m_db);
    }
    bool keep = false;
    {
        QMutexLocker lock(&p.d->mutex);
        auto it = p.d->defs.find(m_def);
        if (!m_fileGone && it != p.d->defs.end() && it->generation == gen && it->idle.size() < Pool::Impl::maxIdle) {
            it->idle.append(m_db);
            keep = true;
        }
    }
    if (!keep) {
        {
            QMutexLocker lock(&genMutex);
            handleGeneration.remove(m_db);
        }
        closeRaw(m_db);
    }
}

void Connection::begin()
{
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    // Checked with the write lock held: the program's own swap of the file waits for it.
    requireFileInPlace();
}

void Connection::commit()
{
    requireFileInPlace();
    exec(QStringLiteral("COMMIT"));
}

void Connection::requireFileInPlace()
{
    const FileState state = fileState(m_db);
    if (state == FileState::InPlace)
        return;
    m_fileGone = true;
    rollback();
    const char *file = sqlite3_db_filename(m_db, "main");
    const QString path = QFile::decodeName(file ? file : "");
    if (state == FileState::Emptied)
        throw DbError(QStringLiteral("数据文件已被清空：%1").arg(path), kFileDamagedCode);
    throw DbError(QStringLiteral("数据文件已被删除或替换：%1").arg(path), kFileGoneCode);
}

void Connection::rollback() noexcept
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Connection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

struct Connection::Stmt {
    sqlite3_stmt *st = nullptr;
    QString sql;
    HandleStatements *home = nullptr;   // put back into the handle's statements under sql
    ~Stmt()
    {
        if (!st)
            return;
        if (home && sqlite3_reset(st) == SQLITE_OK) {
            // a statement whose last step failed is not kept: the next call prepares it anew
            sqlite3_clear_bindings(st);
            home->put(sql, st);
        } else {
            sqlite3_finalize(st);
        }
    }
    Stmt() = default;
    Stmt(Stmt &&o) noexcept : st(o.st), sql(std::move(o.sql)), home(o.home) { o.st = nullptr; }
};

Connection::Stmt Connection::prepare(const QString &sqlIn, const Params &params)
{
    Stmt s;
    if (m_statements && (s.st = m_statements->take(sqlIn))) {
        s.home = m_statements;
        s.sql = sqlIn;
    } else {
        const QByteArray utf8 = translateSql(sqlIn).toUtf8();
        int rc = sqlite3_prepare_v2(m_db, utf8.constData(), utf8.size(), &s.st, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(errText(m_db, rc), rc);
        if (!s.st)
            throw DbError(QStringLiteral("空语句"));
        s.sql = sqlIn;
        s.home = m_statements;
    }
    int rc = SQLITE_OK;
    const int n = sqlite3_bind_parameter_count(s.st);
    if (n != params.size())
        throw DbError(QStringLiteral("参数个数不符：语句需要 %1 个，给出 %2 个").arg(n).arg(params.size()));
    for (int i = 0; i < n; ++i) {
        const QVariant &v = params.at(i);
        const int idx = i + 1;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(s.st, idx);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(s.st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
        } else {
            switch (fieldTypeOfValue(v)) {
            case FieldType::Bool:
                rc = sqlite3_bind_int(s.st, idx, v.toBool() ? 1 : 0);
                break;
            case FieldType::Integer:
                rc = sqlite3_bind_int64(s.st, idx, v.toLongLong());
                break;
            case FieldType::Number:
                rc = sqlite3_bind_double(s.st, idx, v.toDouble());
                break;
            case FieldType::Date: {
                const QByteArray b = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
                rc = sqlite3_bind_text(s.st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            case FieldType::DateTime: {
                const QByteArray b = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
                rc = sqlite3_bind_text(s.st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray b = v.toString().toUtf8();
                rc = sqlite3_bind_text(s.st, idx, b.constData(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw DbError(errText(m_db, rc), rc);
    }
    return s;
}

int Connection::exec(const QString &sql, const Params &params)
{
    Stmt s = prepare(sql, params);
    // A write outside a transaction is checked as a transaction's commit is.
    if (sqlite3_get_autocommit(m_db) && !sqlite3_stmt_readonly(s.st))
        requireFileInPlace();
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw DbError(errText(m_db, rc), rc);
    return sqlite3_changes(m_db);
}

static QVariant readCell(sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                   sqlite3_column_bytes(st, c)));
    default:
        return QVariant();
    }
}

void Connection::select(const QString &sql, MemTable &target, const Params &params)
{
    target.close();
    Stmt s = prepare(sql, params);
    // The columns are read after the first step: a statement kept from an earlier call is
    // prepared again there when the schema changed since, and may then have other columns.
    int rc = sqlite3_step(s.st);
    const int cols = sqlite3_column_count(s.st);
    QVector<Field> fields(cols);
    QVector<bool> declared(cols, false);
    for (int c = 0; c < cols; ++c) {
        fields[c].name = QString::fromUtf8(sqlite3_column_name(s.st, c));
        const char *decl = sqlite3_column_decltype(s.st, c);
        if (decl && *decl) {
            fields[c].type = fieldTypeFromDecl(QString::fromUtf8(decl));
            declared[c] = true;
        }
    }
    std::vector<QVector<QVariant>> rows;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s.st)) {
        QVector<QVariant> r(cols);
        for (int c = 0; c < cols; ++c)
            r[c] = readCell(s.st, c);
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        throw DbError(errText(m_db, rc), rc);
    // Expression columns carry no declared type: take it from the values.
    for (int c = 0; c < cols; ++c) {
        if (declared[c])
            continue;
        bool anyFloat = false, anyInt = false, anyText = false;
        for (const auto &r : rows) {
            switch (r[c].typeId()) {
            case QMetaType::Double: anyFloat = true; break;
            case QMetaType::LongLong: anyInt = true; break;
            case QMetaType::QString: case QMetaType::QByteArray: anyText = true; break;
            default: break;
            }
        }
        fields[c].type = anyText ? FieldType::Text : anyFloat ? FieldType::Number : anyInt ? FieldType::Integer : FieldType::Text;
    }
    target.setFields(fields);
    target.reserve(int(rows.size()));
    const bool logWas = target.logChanges();
    for (auto &r : rows) {
        for (int c = 0; c < cols; ++c) {
            const QVariant &v = r[c];
            const FieldType t = fields[c].type;
            // fast paths for the common matching cases
            if (v.isNull())
                continue;
            if ((t == FieldType::Text || t == FieldType::Memo) && v.typeId() == QMetaType::QString)
                continue;
            if (t == FieldType::Integer && v.typeId() == QMetaType::LongLong)
                continue;
            if (t == FieldType::Number && v.typeId() == QMetaType::Double)
                continue;
            r[c] = coerce(v, t);
        }
        target.appendRaw(std::move(r));
    }
    target.setLogChanges(logWas);
    target.mergeChangeLog();
    target.first();
}

MemTable Connection::select(const QString &sql, const Params &params)
{
    MemTable t;
    select(sql, t, params);
    return t;
}

QVariant Connection::scalar(const QString &sql, const Params &params)
{
    Stmt s = prepare(sql, params);
    const int rc = sqlite3_step(s.st);
    if (rc == SQLITE_ROW)
        return readCell(s.st, 0);
    if (rc != SQLITE_DONE)
        throw DbError(errText(m_db, rc), rc);
    return QVariant();
}

QVariantList Connection::firstRow(const QString &sql, const Params &params)
{
    Stmt s = prepare(sql, params);
    const int rc = sqlite3_step(s.st);
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        throw DbError(errText(m_db, rc), rc);
    const int cols = sqlite3_column_count(s.st);
    QVariantList row;
    row.reserve(cols);
    for (int c = 0; c < cols; ++c)
        row << readCell(s.st, c);
    return row;
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Connection::execScript(const QString &sql)
{
    char *err = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : errText(m_db, rc);
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

// ---------------------------------------------------------------------------
// File checks and backup

QString tempFileBeside(const QString &file)
{
    const QFileInfo fi(file);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".")
           + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
}

namespace {

// The journal files SQLite may leave beside a database file.
void removeSideFiles(const QString &file)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Switches an open database to a rollback journal (rewrites the header's WAL mark).
void toRollbackJournal(sqlite3 *db)
{
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

// Puts a finished copy (tmp, closed) in place of targetFile: flushed to the disk first, then
// rename() replaces the target in one step, so the old file stays until the new one is whole.
void putCopyInPlace(const QString &tmp, const QString &targetFile)
{
    removeSideFiles(tmp);
    syncPath(tmp);
    if (!renameReplacing(tmp, targetFile))
        throw DbError(QStringLiteral("无法写入文件：%1").arg(targetFile), codeOfErrno(lastFileErrno()));
}

// The code of a failure that a function of the engine (sqlcipher_export) reports as a plain
// error with the text of the code it met.
int codeOfReportedError(int rc, const QString &msg)
{
    if (rc != SQLITE_ERROR)
        return rc;
    for (int code : {SQLITE_FULL, SQLITE_READONLY, SQLITE_BUSY}) {
        if (msg == QString::fromUtf8(sqlite3_errstr(code)))
            return code;
    }
    return rc;
}

} // namespace

namespace {

QByteArray pbkdf2(QCryptographicHash::Algorithm alg, const QByteArray &password, const QByteArray &salt, int iterations,
                  int length)
{
    QMessageAuthenticationCode mac(alg, password);
    QByteArray out;
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray counter(4, 0);
        counter[0] = char(block >> 24);
        counter[1] = char(block >> 16);
        counter[2] = char(block >> 8);
        counter[3] = char(block);
        mac.reset();
        mac.addData(salt + counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (int k = 0; k < t.size(); ++k)
                t[k] = char(t[k] ^ u[k]);
        }
        out += t;
    }
    return out.left(length);
}

} // namespace

bool keyFitsFile(const QString &filePath, const QString &key)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(16);
    if (head.size() < 16)
        return false;
    const QByteArray salt = head;
    QByteArray hmacSalt = salt;
    for (char &c : hmacSalt)
        c = char(c ^ 0x3a);
    // The engine's page formats: SHA-1 codes (64000 rounds), or SHA-512 (256000 rounds).
    struct Format {
        QCryptographicHash::Algorithm alg;
        int iterations;
        int macSize;
        QVector<int> pageSizes;
    };
    const Format formats[] = {{QCryptographicHash::Sha1, 64000, 20, {1024, 4096, 2048, 8192}},
                              {QCryptographicHash::Sha512, 256000, 64, {4096, 1024, 8192}}};
    const qint64 fileSize = f.size();
    for (const Format &fmt : formats) {
        const QByteArray cipherKey = pbkdf2(fmt.alg, key.toUtf8(), salt, fmt.iterations, 32);
        const QByteArray macKey = pbkdf2(fmt.alg, cipherKey, hmacSalt, 2, 32);
        int reserve = 16 + fmt.macSize;
        reserve = (reserve + 15) / 16 * 16;
        for (int pageSize : fmt.pageSizes) {
            const qint64 pages = std::min<qint64>(fileSize / pageSize, 64);
            for (qint64 n = 0; n < pages; ++n) {
                if (!f.seek(n * pageSize))
                    break;
                const QByteArray page = f.read(pageSize);
                if (page.size() != pageSize)
                    break;
                const int offset = n == 0 ? 16 : 0;
                const int size = pageSize - reserve - offset;
                QByteArray number(4, 0);
                const quint32 pgno = quint32(n + 1);
                for (int b = 0; b < 4; ++b)
                    number[b] = char(pgno >> (8 * b));
                QMessageAuthenticationCode mac(fmt.alg, macKey);
                mac.addData(page.mid(offset, size + 16) + number);
                if (mac.result() == page.mid(offset + size + 16, fmt.macSize))
                    return true;
            }
        }
    }
    return false;
}

QString checkDatabaseFile(const QString &filePath, const QString &key, const QStringList &requiredTables,
                          QString *engineText)
{
    if (!QFileInfo::exists(filePath))
        return QStringLiteral("文件不存在！");
    try {
        OpenOptions o;
        o.readOnly = true;
        Connection c(filePath, key, o);
        const QString ic = c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (ic.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
            if (engineText)
                *engineText = ic;
            return engineFaultText(SQLITE_CORRUPT);
        }
        for (const QString &t : requiredTables) {
            const QVariant n = c.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {t});
            if (n.toLongLong() < 1)
                return QStringLiteral("缺少数据表：%1").arg(t);
        }
    } catch (const DbError &e) {
        if (engineText && e.code() != 0)
            *engineText = e.message();
        // (the engine answers alike for a damaged first page and for another key)
        if ((e.code() & 0xff) == SQLITE_NOTADB && keyFitsFile(filePath, key))
            return engineFaultText(SQLITE_CORRUPT);
        return failureReason(e);
    }
    return QString();
}

void backupDatabase(const QString &defOrPath, const QString &key, const QString &targetFile, bool sourceIsDef)
{
    std::unique_ptr<Connection> src;
    if (sourceIsDef)
        src = std::make_unique<Connection>(defOrPath);
    else
        src = std::make_unique<Connection>(defOrPath, key, OpenOptions{});
    const QFileInfo fi(targetFile);
    makePrivateFolder(fi.absolutePath());
    const QString tmp = tempFileBeside(targetFile);
    sqlite3 *dst = nullptr;
    try {
        OpenOptions o;
        o.create = true;
        o.pageSize = pageSizeOf(src->handle());   // the engine copies pages of one size only
        dst = openRaw(tmp, key, o);
        crashPoint("backup-opened");
        // The copy is a plain rollback-journal file: one file, nothing beside it.
        sqlite3_exec(dst, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src->handle(), "main");
        if (!b)
            throw DbError(errText(dst, sqlite3_errcode(dst)), sqlite3_errcode(dst));
        int rc;
        do {
            rc = sqlite3_backup_step(b, -1);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(50);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw DbError(errText(dst, rc), rc);
        const int frc = sqlite3_errcode(dst);
        if (frc != SQLITE_OK && frc != SQLITE_DONE)
            throw DbError(errText(dst, frc), frc);
        // The copied header still says WAL (the live file's mode): turn the copy back into
        // a rollback-journal file, or every later reader leaves -wal/-shm files beside it.
        toRollbackJournal(dst);
        closeRaw(dst);
        dst = nullptr;
        crashPoint("backup-copied");
        putCopyInPlace(tmp, targetFile);
    } catch (...) {
        if (dst)
            closeRaw(dst);
        QFile::remove(tmp);
        removeSideFiles(tmp);
        throw;
    }
}

QStringList tableNames(Connection &c)
{
    // Search indexes (virtual tables) and the tables that hold them are the engine's too.
    const MemTable t = c.select(QStringLiteral(
        "select m.name from sqlite_master m where m.type='table' and substr(m.name,1,7)<>'sqlite_'"
        " and m.sql not like 'create virtual table%'"
        " and not exists (select 1 from sqlite_master v where v.type='table' and v.sql like 'create virtual table%'"
        " and substr(m.name,1,length(v.name)+1)=v.name||'_')"
        " order by m.rowid"));
    QStringList names;
    for (int r = 0; r < t.rowCount(); ++r)
        names << t.value(r, 0).toString();
    return names;
}

int attachKeyed(sqlite3 *db, const QString &filePath, const QString &key, const char *name)
{
    const QByteArray sql = QByteArray("ATTACH DATABASE ? AS ") + name + " KEY ?";
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const QByteArray path = filePath.toUtf8();
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
}

void compactDatabase(const QString &sourceFile, const QString &key, const QString &targetFile)
{
    const QString tmp = tempFileBeside(targetFile);
    sqlite3 *db = nullptr;
    try {
        db = openRaw(sourceFile, key, {});
        createPrivateFile(tmp);   // ATTACH would make it with the process's default rights
        // The path and the key go in as bound values: neither can change the statement.
        int rc = attachKeyed(db, tmp, key, "exported");
        char *err = nullptr;
        if (rc == SQLITE_OK) {
            // One transaction: the export reads the source at one moment, and the new file is
            // written and flushed once.
            const QByteArray sql = "PRAGMA exported.cipher_compatibility=3;"
                                   "PRAGMA exported.cipher_page_size=" + QByteArray::number(kPageSize) + ";"
                                   "PRAGMA exported.journal_mode=DELETE;"
                                   "BEGIN;"
                                   "SELECT sqlcipher_export('exported');"
                                   "COMMIT;"
                                   "DETACH DATABASE exported;";
            rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
        }
        const QString msg = err ? QString::fromUtf8(err) : errText(db, rc);
        sqlite3_free(err);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        closeRaw(db);
        db = nullptr;
        if (rc != SQLITE_OK)
            throw DbError(msg, codeOfReportedError(rc, msg));
        crashPoint("compact-copied");
        putCopyInPlace(tmp, targetFile);
        crashPoint("compact-vacuumed");
    } catch (...) {
        if (db)
            closeRaw(db);
        QFile::remove(tmp);
        removeSideFiles(tmp);
        throw;
    }
}

// ---------------------------------------------------------------------------
// Watching a file while its replacement is made

namespace {

// The log's size and header (its salts change whenever a writer starts it again from the
// beginning); empty without a log.
QByteArray logMarkOf(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return QByteArray();
    QByteArray mark = QByteArray::number(qlonglong(st.st_size)) + ':';
    char head[32];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n > 0)
        mark.append(head, int(n));
    return mark;
}

// The journal mode a statement reports, lower case; rc holds the engine's answer.
QByteArray journalMode(sqlite3 *db, const char *sql, int *rc)
{
    sqlite3_stmt *st = nullptr;
    QByteArray mode;
    *rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (*rc == SQLITE_OK) {
        *rc = sqlite3_step(st);
        if (*rc == SQLITE_ROW) {
            mode = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))).toLower();
            *rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return mode;
}

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

} // namespace

ReplaceWatch::ReplaceWatch(const QString &filePath, const QString &key)
{
    m_db = openRaw(filePath, key, {});
    // From here on a commit adds frames to the log, or starts it again with new salts; the
    // log file itself stays, as this connection has the database open.
    sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    m_logFd = ::open(QFile::encodeName(filePath + QStringLiteral("-wal")).constData(), O_RDONLY | O_CLOEXEC);
    m_logMark = logMarkOf(m_logFd);
}

ReplaceWatch::~ReplaceWatch()
{
    if (m_db) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        closeRaw(m_db);
    }
    if (m_logFd >= 0)
        ::close(m_logFd);
}

bool ReplaceWatch::holdUnchanged()
{
    if (m_logFd < 0)   // the file is not in WAL mode: another connection keeps it so
        return false;
    int rc = SQLITE_OK;
    QByteArray mode = journalMode(m_db, "PRAGMA journal_mode=DELETE", &rc);
    if (isBusy(rc))
        return false;
    if (rc != SQLITE_OK)
        throw DbError(errText(m_db, rc), rc);
    if (mode != "delete")
        return false;
    rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (isBusy(rc))
        return false;
    if (rc != SQLITE_OK)
        throw DbError(errText(m_db, rc), rc);
    // Another connection may have opened the file between the two steps and turned it back
    // to WAL mode.
    mode = journalMode(m_db, "PRAGMA journal_mode", &rc);
    if (rc != SQLITE_OK || mode != "delete")
        return false;
    // The log left WAL mode with the file and is gone from the folder; what it held is ours.
    return logMarkOf(m_logFd) == m_logMark;
}

} // namespace vdb
