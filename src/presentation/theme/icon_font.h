#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

namespace verta::theme {

// The application's one icon set for QML (the singleton `Icons`, drawn by the kit's VIcon): the
// Material Icons font compiled into the resources, with its icons looked up by their names
// ("call_end", "mic_off", "meeting_room"). The font is added to the application's fonts at the
// first use of `family` or glyph(), not at start: the first frame needs none of it.
class IconFont : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    using QObject::QObject;

    // The font's family, once it is loaded; empty when the resource could not be loaded.
    static QString family();
    // The icon's code point, 0 for a name the set does not have.
    static char32_t codePoint(QStringView name);
    // The icon as text in `family`; empty (and a warning) for a name the set does not have.
    Q_INVOKABLE QString glyph(const QString &name) const;
};

} // namespace verta::theme
