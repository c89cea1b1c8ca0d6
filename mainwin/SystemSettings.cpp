#include "SystemSettings.h"

#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/SysCfgRules.h"


namespace {

// The whole text as an integer (blanks around it allowed); ok false for anything else.
int toInteger(const QString &v, bool *ok)
{
    return v.trimmed().toInt(ok);
}

double toNumber(const QString &v, bool *ok)
{
    return v.trimmed().toDouble(ok);
}

void noteBadValue(const QString &key, const QString &value, const QString &taken)
{
    WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"),
                  QStringLiteral("系统设置[") + key + QStringLiteral("]的值“") + value + QStringLiteral("”无效，已按默认值")
                      + taken + QStringLiteral("处理"));
}

bool setFlag(bool &global, const QString &key, const QString &value)
{
    bool ok = false;
    const int v = toInteger(value, &ok);
    if (!ok) {
        global = false;
        noteBadValue(key, value, QStringLiteral("0"));
        return false;
    }
    global = v != 0;
    return true;
}

// A number in the range that the settings dialog accepts for the key.
bool inRange(const QString &key, const QString &value)
{
    return CheckSettingValue(key, QString(), value).isEmpty();
}

// A number setting that is no integer, or one outside its range, is taken as its default.
bool setInt(int &global, const QString &key, const QString &value, int def)
{
    bool ok = false;
    const int v = toInteger(value, &ok);
    if (!ok || !inRange(key, value)) {
        global = def;
        noteBadValue(key, value, QString::number(def));
        return false;
    }
    global = v;
    return true;
}

} // namespace

bool ApplySettingValue(const QString &k, const QString &v)
{
    // Keys compare exactly, as stored.
    if (k == QLatin1String("pagesize"))
        return setInt(iPageSize, k, v, 30);   // a page of no rows would make every list empty
    if (k == QLatin1String("softname")) {
        sSoftName = v;
        return true;
    }
    if (k == QLatin1String("amtminus"))
        return setFlag(bAmtMinus, k, v);
    if (k == QLatin1String("amtunit")) {
        sAmtUnit = v;
        return true;
    }
    if (k == QLatin1String("amtpoint"))
        return setInt(iAmtPoint, k, v, 2);
    if (k == QLatin1String("printfixed"))
        return setFlag(bPrintFixed, k, v);
    if (k == QLatin1String("repeatprint"))
        return setFlag(bRepeatPrint, k, v);
    if (k == QLatin1String("lower2upper"))
        return setFlag(bLower2Upper, k, v);
    if (k == QLatin1String("editbillcode"))
        return setFlag(bEditBillCode, k, v);
    if (k == QLatin1String("editbilldate"))
        return setFlag(bEditBillDate, k, v);
    if (k == QLatin1String("taxrate")) {
        // "nan", "inf" and 1e308 read as numbers: only a rate the settings dialog accepts is taken.
        bool ok = false;
        const double d = toNumber(v, &ok);
        ok = ok && inRange(k, v);
        dTaxRate = ok ? d : 0.0;
        if (!ok)
            noteBadValue(k, v, QStringLiteral("0"));
        return ok;
    }
    if (k == QLatin1String("mareapoint"))
        return setInt(iMAreaPoint, k, v, 2);
    return true;
}

void LoadSystemSettings(vdb::MemTable &setTable, vdb::MemTable &companyTable)
{
    RunQuery(setTable, qmOrdered, QStringLiteral("xt_accountset a"), QStringLiteral("cfgkey,cfgvalues"),
             QStringLiteral("accountsetid desc"), 0, QString(), 1, QStringLiteral("typeflag=0"));
    // Rows come newest key first and later rows overwrite earlier ones: the lowest key decides.
    if (setTable.active()) {
        const int kc = setTable.fieldIndex(QStringLiteral("cfgkey"));
        const int vc = setTable.fieldIndex(QStringLiteral("cfgvalues"));
        if (kc >= 0 && vc >= 0)
            for (int r = 0; r < setTable.rowCount(); ++r)
                ApplySettingValue(setTable.value(r, kc).toString(), setTable.value(r, vc).toString());
    }

    RunQuery(companyTable, qmOrdered, QStringLiteral("xt_userinfo a"), QStringLiteral("*"),
             QStringLiteral("userinfoid desc"), 0, QString(), 1, QString());
    // A failed read keeps the name it had; no row means no company name.
    if (companyTable.active())
        sCompanyName = companyTable.isEmpty() ? QString() : companyTable.value(0, QStringLiteral("username")).toString();
}

void LoadDefaultDictValues(vdb::MemTable &work)
{
    try {
        struct Dict {
            const char *from;
            const char *condition;
            QString *target;
        };
        const Dict dicts[] = {
            {"aa_deliverytype a", "defaultflag=1 and useflag=0", &sDefDeliveryType},
            {"aa_chargetype a", "defaultflag=1 and useflag=0", &sDefChargeType},
            {"aa_invoice a", "defaultflag=1 and useflag=0", &sDefInvoice},
            {"aa_chargeitem a", "defaultflag=1 and useflag=0 and typeflag=0", &sDefReceiptItem},
            {"aa_chargeitem a", "defaultflag=1 and useflag=0 and typeflag=1", &sDefPaymentItem},
        };
        for (const Dict &d : dicts) {
            RunQuery(work, qmOrdered, QString::fromLatin1(d.from), QStringLiteral("top 1 name"),
                     QStringLiteral("defaultflag asc,name collate PINYIN asc"), 0, QString(), 1, QString::fromLatin1(d.condition));
            if (!work.active())
                return;   // a failed read leaves this and the following defaults as they were
            *d.target = work.isEmpty() ? QString() : work.value(0, QStringLiteral("name")).toString();
        }
        struct Staff {
            const char *condition;
            QString *target;
        };
        const Staff staff[] = {
            {"sk_flag=1 and useflag=0", &sDefPayee},
            {"fk_flag=1 and useflag=0", &sDefPayer},
            {"sjy_flag=1 and useflag=0", &sDefDesigner},
        };
        for (const Staff &s : staff) {
            *s.target = sOperName;
            RunQuery(work, qmOrdered, QStringLiteral("aa_staff a"), QStringLiteral("name"), QStringLiteral("name asc"), 0,
                     QString(), 1, QString::fromLatin1(s.condition));
            if (work.active() && work.rowCount() == 1)
                *s.target = work.value(0, QStringLiteral("name")).toString();
        }
    } catch (...) {
        // the defaults set so far stay
    }
}
