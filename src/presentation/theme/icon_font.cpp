/*
 * Loads the icon font once, on demand, and turns icon names into characters of that font. glyph()
 * makes sure the font is loaded, finds the name in a compiled-in table and returns its code point
 * as text.
 */
#include "presentation/theme/icon_font.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <iterator>

Q_LOGGING_CATEGORY(lcIcons, "verta.icons")

namespace verta::theme {
namespace {

struct IconEntry {
    const char *name;
    char32_t codePoint;
};

// Sorted by name (cmake/IconFont.cmake).
constexpr IconEntry kIcons[] = {
#include "material_icon_codepoints.inc"
};

QString loadFamily()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/verta/icons/MaterialIcons-Regular.ttf"));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qCWarning(lcIcons) << "the icon font could not be loaded from the resources";
        return {};
    }
    return families.first();
}

} // namespace

QString IconFont::family()
{
    // The static local runs loadFamily() once, so a failed load is remembered as an empty family
    // and not tried again.
    static const QString loaded = loadFamily();
    return loaded;
}

char32_t IconFont::codePoint(QStringView name)
{
    const QByteArray key = name.toLatin1();
    const auto less = [](const IconEntry &entry, const QByteArray &wanted) {
        return qstrcmp(entry.name, wanted.constData()) < 0;
    };
    // The binary search needs the table in qstrcmp() byte order. It yields the first name not less
    // than the key, possibly a different one, hence the equality test below.
    const auto *found = std::lower_bound(std::begin(kIcons), std::end(kIcons), key, less);
    if (found == std::end(kIcons) || key != found->name) {
        return 0;
    }
    return found->codePoint;
}

QString IconFont::glyph(const QString &name) const
{
    family();
    const char32_t code = codePoint(name);
    if (code == 0) {
        if (!name.isEmpty()) {
            qCWarning(lcIcons) << "the icon set has no icon" << name;
        }
        return {};
    }
    return QString::fromUcs4(&code, 1);
}

} // namespace verta::theme
