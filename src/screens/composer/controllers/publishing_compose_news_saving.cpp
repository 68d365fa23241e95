/*
 * Saves the news item, either by updating the one being edited or by creating a new one. runSubmit
 * checks the fields in turn, and the first rejection becomes the error before anything is sent. It
 * then fills one set of fields for both branches. Only a creation goes on to queue posts for the
 * chosen social networks. Success refreshes the published news feed, then reports a message and
 * finished(); a failed save sets the error and leaves the fields alone.
 */
#include "screens/composer/controllers/publishing_compose_news_state.h"

#include "screens/composer/controllers/publishing_compose_news_support.h"

#include "features/news/data/news_category_tags.h"
#include "features/news/data/news_providers.h"
#include "features/publishing/data/author_api_client.h"
#include "features/publishing/domain/composer_error_text.h"
#include "platform/errors/errors.h"

#include <QDateTime>
#include <QJsonValue>

namespace verta::presentation {

using Self = PublishingComposeNewsState;
using namespace compose_news;

// Saving.

void PublishingComposeNewsState::submit()
{
    if (m_busy)
        return;
    runIfAlive(this, &Self::runSubmit);
}

// Every trailing slash is dropped first, so base "host//" and id "7" give "host/ru/news/7".
QString PublishingComposeNewsState::publicNewsUrl(const QString &portalBase, const QString &id)
{
    QString base = portalBase;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/ru/news/") + id;
}

QCoro::Task<void> PublishingComposeNewsState::runSubmit()
{
    QPointer<Self> self(this);
    const QString token = accessToken();
    if (token.isEmpty()) {
        setError(QStringLiteral("Войдите в приложение под учётной записью с правами публикации."));
        co_return;
    }
    // The trimmed copies are both checked and sent, so a title of spaces counts as empty.
    const QString title = m_title.trimmed();
    const QString excerpt = m_excerpt.trimmed();
    const QString body = bodyMarkdown();
    if (title.isEmpty() || excerpt.isEmpty() || body.isEmpty()) {
        setError(QStringLiteral("Заполните заголовок, краткое описание и текст."));
        co_return;
    }
    if (m_categories.isEmpty()) {
        setError(QStringLiteral("Выберите категории новости: хотя бы одну или включите «Все категории»."));
        co_return;
    }
    std::optional<qint64> event;
    // A blank id means no linked event, but text that is no integer stops the save rather than
    // silently losing the link.
    if (const QString linked = m_linkedEventId.trimmed(); !linked.isEmpty()) {
        event = parseInteger(linked);
        if (!event) {
            setError(QStringLiteral("Некорректный id мероприятия."));
            co_return;
        }
    }
    publishing::AuthorNewsFields fields;
    fields.title = title;
    fields.excerpt = excerpt;
    fields.content = body;
    fields.category = news::NewsCategoryTags::serialize(m_categories);
    fields.event = event;
    fields.isMarathonNews = m_marathon;
    fields.status = m_status;
    // A missing or blank cover id leaves the image field unset.
    if (m_coverFileId && !m_coverFileId->trimmed().isEmpty())
        fields.image = m_coverFileId->trimmed();
    fields.publishToDzen = m_dzen;
    // Set after the last check, so a rejected form never becomes busy. From here each way out with
    // a living screen has to clear it again.
    setBusy(true);
    setError({});

    const QString portalBase = m_container.read(publishing::authorPortalBaseUrlProvider);
    const publishing::AuthorApiClient client(portalBase);
    // Taken before the first await, together with the status in the fields, so the final message
    // matches what was sent even if the status changes during the save.
    const bool published = m_status == QLatin1String("published");
    // Holds the exception past the catch block, so that the screen can be tested before the
    // failure is shown on it.
    std::exception_ptr failure;

    if (m_editId) {
        // An edit sends back the date the item was loaded with. Only without one does it use the
        // current local time, written without a zone, as in "2026-03-05T09:07:04.120".
        QString date = m_loadedDate;
        if (date.isEmpty())
            date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        try {
            QCoro::Task<QJsonObject> update = client.updateNews(token, *m_editId, fields, date);
            co_await std::move(update);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        setBusy(false);
        if (failure) {
            setError(composerErrorText(failure));
            co_return;
        }
        m_container.read(news::publishedDirectusNewsProvider)->refresh(); // the feed reads the change
        Q_EMIT message(published ? QStringLiteral("Новость обновлена.") : QStringLiteral("Черновик обновлён."),
                       kMessageMs);
        Q_EMIT finished();
        co_return;
    }

    // Everything the social step needs is taken now: it runs even when the screen has been
    // closed while the item was created.
    QStringList targets;
    if (m_vk)
        targets << QStringLiteral("vk");
    if (m_vkRally)
        targets << QStringLiteral("vk_rally");
    if (m_telegram)
        targets << QStringLiteral("telegram");
    if (m_max)
        targets << QStringLiteral("max");
    const bool urgent = m_urgent;
    // m_container is reached through this object, which may be destroyed during the creation; the
    // pointer lives in the coroutine frame and stays usable.
    state::ProviderContainer *const container = &m_container;
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> create = client.createNews(token, fields);
        answer = co_await std::move(create);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // With the screen gone there is nowhere to show the failure. Either way the social step is
        // skipped, as there is no item to post.
        if (self) {
            setBusy(false);
            setError(composerErrorText(failure));
        }
        co_return;
    }
    // The feed reads the new item (the container outlives the screen).
    container->read(news::publishedDirectusNewsProvider)->refresh();
    QString note;
    const QJsonValue created = answer.value(QStringLiteral("news"));
    // The post needs the new item's id, so an answer without a "news" object queues nothing and
    // the note stays empty.
    if (!targets.isEmpty() && created.isObject()) {
        const QJsonValue id = created.toObject().value(QStringLiteral("id"));
        // The id is passed on as the JSON value the server gave, while the address needs it as
        // text.
        const QJsonObject payload{{QStringLiteral("news_id"), id},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("excerpt"), excerpt},
                                  {QStringLiteral("public_url"), publicNewsUrl(portalBase, textOf(id))}};
        try {
            QCoro::Task<QJsonObject> enqueue = client.enqueueSocialPublish(token, payload, targets, urgent);
            co_await std::move(enqueue);
            note = QStringLiteral(" Задача в очереди соцсетей создана.");
        } catch (...) {
            // The item already exists by now, so a queue failure does not count as a failed save:
            // it is only added to the success message, and the composer still finishes.
            note = QStringLiteral(" Очередь соцсетей: ") + errorText(std::current_exception());
        }
    }
    // Tested only here, because the refresh and the queueing above have to run with or without the
    // screen.
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT message((published ? QStringLiteral("Новость опубликована.") : QStringLiteral("Черновик сохранён.")) + note,
                   kMessageMs);
    // Emitted last, so nothing of this object is touched after a listener has reacted by closing
    // the screen.
    Q_EMIT finished();
}

} // namespace verta::presentation
