#pragma once

#include <QJsonValue>
#include <QString>
#include <exception>

namespace verta {

// The Russian sentence shown to a member for a caught error. An AppException shows its message,
// any other error its own text; both pass through sanitizeUserFacingMessage. A failure of the
// HTTP transport is told by its kind (no answer in time, no connection, the answer's status),
// never by its own text, which names the address asked. A failed query of the hosted back end is
// told by what went wrong (no access, no such row, an unreadable answer, the status); only a
// message of the back end written for people (in Russian) is shown as it is.
QString userFacingErrorMessage(const std::exception &error);
QString userFacingErrorMessage(const std::exception_ptr &error);

// Cleans a text before it is shown: trims it, drops the build hint for the content-server
// setting, replaces the names of the outside services and of that setting by Russian words,
// collapses runs of white space and rewords a few known sentences; a text longer than
// kShownTextLimit characters is cut there with an ellipsis.
QString sanitizeUserFacingMessage(const QString &text);

// The text for a failure of the hosted back end in the messenger and the call views.
QString supabaseErrorUserMessage(const std::exception &error);
QString supabaseErrorUserMessage(const std::exception_ptr &error);

// The text for a failed answer of the calls API: its status and its decoded JSON body.
QString voiceCallApiErrorMessage(int status, const QJsonValue &body);

// The text for a failed connection of a call or meeting to the media service.
QString mediaConnectErrorMessage(const std::exception &error);
QString mediaConnectErrorMessage(const std::exception_ptr &error);

} // namespace verta
