#include "Fonts.h"

#include <QFontDatabase>
#include <mutex>

namespace vrep {

namespace {
const char *const kWindowsNames[] = {"宋体", "新宋体", "SimSun", "NSimSun", "黑体", "SimHei", "楷体", "KaiTi",
                                     "仿宋", "FangSong", "微软雅黑", "Microsoft YaHei", "隶书", "幼圆", "Tahoma",
                                     "Arial", "Times New Roman", "Courier New"};
QStringList preferredFamilies(bool serif)
{
    QStringList l;
    if (serif) l << QStringLiteral("Noto Serif CJK SC") << QStringLiteral("AR PL UMing CN");
    l << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Zen Hei")
      << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Droid Sans Fallback")
      << QStringLiteral("DejaVu Sans");
    return l;
}
} // namespace

void installFontSubstitutions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList installed = QFontDatabase::families();
        for (const char *n : kWindowsNames) {
            const QString name = QString::fromUtf8(n);
            if (installed.contains(name, Qt::CaseInsensitive)) continue;
            const bool serif = name.contains(QStringLiteral("宋")) || name.contains(QLatin1String("Sun"))
                               || name.contains(QStringLiteral("仿")) || name.contains(QStringLiteral("楷"));
            QStringList subs;
            for (const QString &f : preferredFamilies(serif))
                if (installed.contains(f, Qt::CaseInsensitive)) subs << f;
            if (!subs.isEmpty()) QFont::insertSubstitutions(name, subs);
        }
    });
}

QFont makeFont(const FontSpec &spec)
{
    installFontSubstitutions();
    QFont f(spec.family.size() <= kMaxFontFamilyChars ? spec.family : FontSpec().family);
    f.setPointSizeF(spec.size > 0 ? spec.size : 10);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

QFont makeDeviceFont(const FontSpec &spec, double pixelsPerMm, double deviceDpi)
{
    QFont f = makeFont(spec);
    // pt/72 inch = pt*25.4/72 mm = pt*25.4/72*pixelsPerMm device pixels; the device turns
    // points into pixels with its own resolution, so scale the point size accordingly.
    const double pt = (spec.size > 0 ? spec.size : 10) * pixelsPerMm * 25.4 / std::max(1.0, deviceDpi);
    f.setPointSizeF(std::max(0.5, pt));
    return f;
}

QStringList reportFontFamilies()
{
    QStringList l = {QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体"),
                     QStringLiteral("仿宋"), QStringLiteral("微软雅黑")};
    for (const QString &f : QFontDatabase::families())
        if (!l.contains(f) && !QFontDatabase::isPrivateFamily(f)) l << f;
    return l;
}

} // namespace vrep
