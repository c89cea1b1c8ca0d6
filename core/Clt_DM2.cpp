#include "Clt_DM2.h"

#include "Globals.h"
#include "MoneyWords.h"
#include "platform/db/Database.h"

#include <cmath>


TClt_DM1 *Clt_DM1 = nullptr;

QString UpdateHost()
{
    const QString h = ProgramIniValue(QStringLiteral("updatehost")).trimmed();
    if (h.isEmpty())
        return QStringLiteral("http://127.0.0.1:8080");
    return h.endsWith(QLatin1Char('/')) ? h.left(h.size() - 1) : h;
}

TClt_DM1::TClt_DM1()
{
    RegisterConnectionDefs(this);
}

TClt_DM1::~TClt_DM1() = default;

QString TClt_DM1::updateInfoUrl() const
{
    return UpdateHost() + QStringLiteral("/down/upload/soft/x86/") + FormatVersion(dSoftVer) + QStringLiteral("/c/clt.inf");
}

QStringList TClt_DM1::updateFileList() const
{
    return {UpdateHost() + QStringLiteral("/down/upload/soft/x86/") + FormatVersion(dSoftVer) + QStringLiteral("/c/cltupdate.exe")};
}

QVariant TClt_DM1::frxReport1UserFunction(const QString &methodName, const QVariantList &params)
{
    const QString m = methodName.toUpper();
    if (m == QLatin1String("AMTTOCN"))
        return MoneyToChineseUpper(params.value(0).toDouble());
    if (m == QLatin1String("NUMTOCN"))
        return DigitsToChineseUpper(params.value(0).toString());
    if (m == QLatin1String("AMTTONUM")) {
        // a place beyond the few an amount has (NaN, 1e19, 2^32 + 2 among them) shows no digit
        const double place = params.value(0).toDouble();
        return AmountPlaceDigit(std::fabs(place) < 1000 ? qRound(place) : -1, params.value(1).toDouble());
    }
    return QVariant();
}

void RegisterConnectionDefs(TClt_DM1 *)
{
    try {
        const QString key = DbKey();
        auto &pool = vdb::Pool::instance();
        pool.closeAll();
        pool.registerDef(sConDefData, DataFilePath(), key);
        pool.registerDef(sConDefGrid, GridFilePath(), key);
        pool.registerDef(sConDefUpdate, UpdateFilePath(), key);
    } catch (...) {
        // shows at the first connection (the engine test at start-up)
    }
}
