#include "ReportModel.h"

#include <QSet>

namespace vrep {

namespace {
struct BandInfo { BandType t; const char *name; const char *caption; };
const BandInfo kBands[] = {
    {BandType::ReportTitle, "ReportTitle", "报表标题"},
    {BandType::PageHeader, "PageHeader", "页眉"},
    {BandType::Header, "Header", "数据表头"},
    {BandType::MasterData, "MasterData", "主数据"},
    {BandType::DetailData, "DetailData", "明细数据"},
    {BandType::Footer, "Footer", "数据表尾"},
    {BandType::GroupHeader, "GroupHeader", "分组页眉"},
    {BandType::GroupFooter, "GroupFooter", "分组页脚"},
    {BandType::PageFooter, "PageFooter", "页脚"},
    {BandType::Summary, "Summary", "报表汇总"},
};
struct ObjInfo { ObjectType t; const char *name; const char *caption; };
const ObjInfo kObjs[] = {
    {ObjectType::Text, "text", "文本"},
    {ObjectType::Line, "line", "直线"},
    {ObjectType::Rect, "rect", "矩形"},
    {ObjectType::Picture, "picture", "图片"},
    {ObjectType::Barcode, "barcode", "条码"},
    {ObjectType::CheckBox, "checkbox", "复选框"},
    {ObjectType::RichText, "richtext", "富文本"},
};
} // namespace

QString bandTypeName(BandType t)
{
    for (const auto &b : kBands)
        if (b.t == t) return QString::fromLatin1(b.name);
    return QString();
}

bool bandTypeFromName(const QString &name, BandType *t)
{
    for (const auto &b : kBands)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) {
            *t = b.t;
            return true;
        }
    return false;
}

QString bandTypeCaption(BandType t)
{
    for (const auto &b : kBands)
        if (b.t == t) return QString::fromUtf8(b.caption);
    return QString();
}

bool isDataBand(BandType t) { return t == BandType::MasterData || t == BandType::DetailData; }

QString objectTypeName(ObjectType t)
{
    for (const auto &o : kObjs)
        if (o.t == t) return QString::fromLatin1(o.name);
    return QString();
}

bool objectTypeFromName(const QString &name, ObjectType *t)
{
    for (const auto &o : kObjs)
        if (name.compare(QLatin1String(o.name), Qt::CaseInsensitive) == 0) {
            *t = o.t;
            return true;
        }
    return false;
}

QString objectTypeCaption(ObjectType t)
{
    for (const auto &o : kObjs)
        if (o.t == t) return QString::fromUtf8(o.caption);
    return QString();
}

bool FontSpec::operator==(const FontSpec &o) const
{
    return family == o.family && qFuzzyCompare(size, o.size) && bold == o.bold && italic == o.italic
        && underline == o.underline && color == o.color;
}

bool FrameSpec::operator==(const FrameSpec &o) const
{
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom
        && qFuzzyCompare(width, o.width) && color == o.color && style == o.style;
}

QSizeF PageSettings::size() const
{
    return landscape ? QSizeF(height, width) : QSizeF(width, height);
}

QRectF PageSettings::printable() const
{
    const QSizeF s = size();
    return QRectF(left, top, s.width() - left - right, s.height() - top - bottom);
}

bool PageSettings::paperSize(const QString &name, double *w, double *h)
{
    struct P { const char *n; double w, h; };
    static const P papers[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"A6", 105, 148},
                               {"B5", 176, 250}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
                               {"241x280", 241, 280}, {"241x140", 241, 140}};
    for (const auto &p : papers)
        if (name.compare(QLatin1String(p.n), Qt::CaseInsensitive) == 0) {
            *w = p.w;
            *h = p.h;
            return true;
        }
    return false;
}

QStringList PageSettings::paperNames()
{
    return {QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("A6"),
            QStringLiteral("B5"), QStringLiteral("Letter"), QStringLiteral("Legal"),
            QStringLiteral("241x280"), QStringLiteral("241x140"), QStringLiteral("Custom")};
}

QString PageSettings::paperCaption(const QString &name)
{
    if (name.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0) return QStringLiteral("美国信纸");
    if (name.compare(QLatin1String("Legal"), Qt::CaseInsensitive) == 0) return QStringLiteral("美国法律用纸");
    if (name.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) return QStringLiteral("自定义");
    return name;
}

void PageSettings::setPaper(const QString &name)
{
    double w, h;
    if (paperSize(name, &w, &h)) {
        paper = name;
        width = w;
        height = h;
    } else {
        paper = QStringLiteral("Custom");
    }
}

void Report::clear()
{
    name.clear();
    description.clear();
    page = PageSettings();
    bands.clear();
    problems.clear();
}

ReportObject *Report::findObject(const QString &objectName)
{
    for (Band &b : bands)
        for (ReportObject &o : b.objects)
            if (o.name.compare(objectName, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

const ReportObject *Report::findObject(const QString &objectName) const
{
    return const_cast<Report *>(this)->findObject(objectName);
}

Band *Report::findBand(const QString &bandName)
{
    for (Band &b : bands)
        if (b.name.compare(bandName, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

const Band *Report::findBand(const QString &bandName) const
{
    return const_cast<Report *>(this)->findBand(bandName);
}

QString Report::uniqueName(const QString &prefix) const
{
    QSet<QString> used;
    for (const Band &b : bands) {
        used.insert(b.name.toLower());
        for (const ReportObject &o : b.objects) used.insert(o.name.toLower());
    }
    for (int i = 1;; ++i) {
        const QString n = prefix + QString::number(i);
        if (!used.contains(n.toLower())) return n;
    }
}

int Report::bandOrderRank(BandType t)
{
    switch (t) {
    case BandType::ReportTitle: return 0;
    case BandType::PageHeader: return 1;
    case BandType::Summary: return 3;
    case BandType::PageFooter: return 4;
    default: return 2;
    }
}

} // namespace vrep
