#pragma once

#include <QLoggingCategory>
#include <QString>

namespace verta::log {

// The program's diagnostics go through Qt's logging, on their area's category ("verta.<area>",
// declared in each library's *_logging.h): qCInfo(lcChat).noquote() << "text". The handler
// installed at launch writes each message of a "verta." category as one line on stderr, behind the
// area's bracketed prefix ("[chat] text", "[fcm] ..."), up to kLogLineLimit characters (a longer
// line is cut with an ellipsis); every other message goes on to the handler that was there before
// (Qt's own, or QtTest's). QT_LOGGING_RULES quiets an area ("verta.media_room=false").
void installHandler();

// The bracketed prefix of a category's lines: its name after "verta.", but for the areas whose
// prefix was spelled otherwise ("verta.secure_storage" writes "[secure-storage] ").
QString areaPrefix(QLatin1String categoryName);

// One diagnostic line of an area's category whose text carries its own bracketed prefix, printed
// exactly as given (up to kLogLineLimit characters), while the category takes informational messages.
void line(const QLoggingCategory &category, const QString &text);

// Lines written since the last call are also handed to this sink when set (tests read them).
// Setting one installs the handler, so that the lines of Qt's logging reach it too.
using Sink = void (*)(const QString &line);
void setSink(Sink sink);

} // namespace verta::log
