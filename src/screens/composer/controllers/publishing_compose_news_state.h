#pragma once

#include "features/events/data/directus_event.h"
#include "screens/composer/controllers/rich_text_editor.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

namespace verta::speech {
class SpeechSession;
}

namespace verta::presentation {

// The news composer ("/publishing/compose/news", `id` from the query for an edit): title,
// excerpt, a rich-text body kept as Markdown (`editor`), categories, a linked event, the marathon
// flag, the status, the cover, the Dzen flag and, when creating, the social targets.
//
// start() runs once the screen is shown: the dictation's recogniser is initialised (one that is
// not available is `recognizerAvailable` false, not a message), then a
// non-blank `routeId` loads that item through the author client (`ready` once the load ended,
// `loadFailed` with `error` when it failed; a failed load never saves). submit() validates (the
// first rejection becomes `error` and nothing is sent), then updates or creates; after a create
// the checked social targets are queued with the item's public address, also when the screen has
// been closed meanwhile; then message() and finished() (the screen closes). A failed save keeps
// every field and shows the failure as `error`. Uploads (cover, inline images) and dictation
// report their failures through message(). After every awaited step nothing of a destroyed state
// is touched. The state owns its editor and its speech session (stopped when it goes).
class PublishingComposeNewsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)
    Q_PROPERTY(verta::presentation::RichTextEditor *editor READ editor CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString excerpt READ excerpt WRITE setExcerpt NOTIFY excerptChanged)
    Q_PROPERTY(QString linkedEventId READ linkedEventId WRITE setLinkedEventId NOTIFY linkedEventIdChanged)
    Q_PROPERTY(QStringList selectedCategories READ selectedCategories NOTIFY categoriesChanged)
    Q_PROPERTY(bool allCategories READ allCategories WRITE setAllCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QVariantList categoryTags READ categoryTags CONSTANT)
    Q_PROPERTY(bool marathon READ marathon WRITE setMarathon NOTIFY fieldsChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY fieldsChanged)
    Q_PROPERTY(bool publishToDzen READ publishToDzen WRITE setPublishToDzen NOTIFY fieldsChanged)
    Q_PROPERTY(bool socialVk READ socialVk WRITE setSocialVk NOTIFY fieldsChanged)
    Q_PROPERTY(bool socialVkRally READ socialVkRally WRITE setSocialVkRally NOTIFY fieldsChanged)
    Q_PROPERTY(bool socialTelegram READ socialTelegram WRITE setSocialTelegram NOTIFY fieldsChanged)
    Q_PROPERTY(bool socialMax READ socialMax WRITE setSocialMax NOTIFY fieldsChanged)
    Q_PROPERTY(bool urgent READ urgent WRITE setUrgent NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY loadStateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadStateChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY loadStateChanged)
    Q_PROPERTY(bool hasRouteId READ hasRouteId NOTIFY routeIdChanged)
    Q_PROPERTY(QString coverFileId READ coverFileId NOTIFY coverChanged)
    Q_PROPERTY(QString coverButtonText READ coverButtonText NOTIFY coverChanged)
    Q_PROPERTY(EventsStatus eventsStatus READ eventsStatus NOTIFY eventsChanged)
    Q_PROPERTY(QString eventsError READ eventsError NOTIFY eventsChanged)
    Q_PROPERTY(QVariantList eventChoices READ eventChoices NOTIFY eventsChanged)
    Q_PROPERTY(int eventChoiceIndex READ eventChoiceIndex NOTIFY eventsChanged)
    Q_PROPERTY(bool recognizerAvailable READ recognizerAvailable NOTIFY dictationChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY dictationChanged)
    Q_PROPERTY(DictationTarget dictationTarget READ dictationTarget WRITE setDictationTarget NOTIFY dictationChanged)
    Q_PROPERTY(QString dictationLine READ dictationLine NOTIFY dictationChanged)
    Q_PROPERTY(QString markdownPreview READ markdownPreview NOTIFY previewChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewChanged)
    Q_PROPERTY(QString dzenSubtitle READ dzenSubtitle CONSTANT)
    Q_PROPERTY(bool bodyFallback READ bodyFallback NOTIFY bodyFallbackChanged)

public:
    enum class DictationTarget { Title, Excerpt, Body };
    Q_ENUM(DictationTarget)
    enum class EventsStatus { Loading, Error, Data };
    Q_ENUM(EventsStatus)

    explicit PublishingComposeNewsState(QObject *parent = nullptr);
    explicit PublishingComposeNewsState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~PublishingComposeNewsState() override;

    QString routeId() const { return m_routeId; }
    void setRouteId(const QString &v);
    bool hasRouteId() const { return !m_routeId.trimmed().isEmpty(); }
    RichTextEditor *editor() const { return m_editor; }
    QString title() const { return m_title; }
    void setTitle(const QString &v);
    QString excerpt() const { return m_excerpt; }
    void setExcerpt(const QString &v);
    QString linkedEventId() const { return m_linkedEventId; }
    void setLinkedEventId(const QString &v);
    QStringList selectedCategories() const;
    bool allCategories() const;
    void setAllCategories(bool on);
    QVariantList categoryTags() const;
    bool marathon() const { return m_marathon; }
    void setMarathon(bool v);
    QString status() const { return m_status; }
    void setStatus(const QString &v);
    bool publishToDzen() const { return m_dzen; }
    void setPublishToDzen(bool v);
    bool socialVk() const { return m_vk; }
    void setSocialVk(bool v);
    bool socialVkRally() const { return m_vkRally; }
    void setSocialVkRally(bool v);
    bool socialTelegram() const { return m_telegram; }
    void setSocialTelegram(bool v);
    bool socialMax() const { return m_max; }
    void setSocialMax(bool v);
    bool urgent() const { return m_urgent; }
    void setUrgent(bool v);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool ready() const { return m_ready; }
    bool loadFailed() const { return m_loadFailed; }
    bool editing() const { return m_editId.has_value(); }
    QString coverFileId() const { return m_coverFileId.value_or(QString()); }
    QString coverButtonText() const;
    EventsStatus eventsStatus() const { return m_eventsStatus; }
    QString eventsError() const { return m_eventsError; }
    QVariantList eventChoices() const;
    int eventChoiceIndex() const;
    bool recognizerAvailable() const { return m_recognizerAvailable; }
    bool listening() const { return m_listening; }
    DictationTarget dictationTarget() const { return m_target; }
    void setDictationTarget(DictationTarget target);
    // Listening has ended (the recogniser stopped).
    void clearListening();
    QString dictationLine() const;
    // The preview's Markdown: "# " title, "> " excerpt and the body, or "_(пусто)_".
    QString markdownPreview() const { return m_preview; }
    // The same with its bare addresses made links, as the preview renders it.
    QString previewText() const;
    QString dzenSubtitle() const;

    Q_INVOKABLE void toggleCategory(const QString &slug);
    // The recogniser's initialisation, then the load for an edit. Once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void pickHero();
    // Picks an image, uploads it and embeds it at the body's caret.
    Q_INVOKABLE void pickInlineImage();
    // Uploads the clipboard's picture and embeds it; false when the clipboard holds none.
    Q_INVOKABLE bool pasteImage();
    // Uploads and embeds the dropped local pictures, in order; false when none is a local file.
    Q_INVOKABLE bool dropImages(const QList<QUrl> &urls);
    Q_INVOKABLE void toggleDictation();
    // The public address of a news item: the portal's base without trailing "/", "/ru/news/", id.
    static QString publicNewsUrl(const QString &portalBase, const QString &id);
    // The inline image address: the upload's public address, else "<content server>/assets/<id>".
    static std::optional<QString> inlineImageAddress(const std::optional<QString> &publicUrl, const QString &id,
                                                     const std::optional<QString> &directusBase);

    QCoro::Task<void> runStart();
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runPickHero();
    QCoro::Task<void> runPickInline();
    QCoro::Task<void> runInline(std::optional<QByteArray> content, QString name);

    // The body as Markdown, trimmed; a body held as its Markdown source (`bodyFallback`) is that
    // source as the author has it, saved as written.
    QString bodyMarkdown() const;
    // Replaces the body by the Markdown text, or, when the editor cannot carry it, by its source
    // as unformatted text (then message() tells so and `bodyFallback` holds until the next body).
    void setBodyFromMarkdown(const QString &text);
    // The body is Markdown the editor cannot carry (a table, raw HTML, a rule, a nested quote or
    // list): it is edited as its Markdown source, which is what is saved; the form says so above
    // the editor and offers no formatting for it.
    bool bodyFallback() const { return m_sourceBody; }

Q_SIGNALS:
    void routeIdChanged();
    void titleChanged();
    void excerptChanged();
    void linkedEventIdChanged();
    void categoriesChanged();
    void fieldsChanged();
    void busyChanged();
    void errorChanged();
    void loadStateChanged();
    void coverChanged();
    void eventsChanged();
    void dictationChanged();
    void previewChanged();
    void bodyFallbackChanged();
    void message(const QString &text, int durationMs);
    void finished();

private:
    QString accessToken() const;
    void setBusy(bool v);
    void setError(const QString &v);
    void setLoadState(bool ready, bool failed);
    void recomputePreview();
    void applyLoaded(qint64 id, const QJsonObject &item);
    void onSpeechResult(const QString &words, bool isFinal);
    void insertInline(const QString &address);
    std::optional<QString> directusBase() const;
    // True when the recogniser is ready; its errors are messages only then.
    QCoro::Task<bool> initializeSpeech(std::shared_ptr<speech::SpeechSession> session);

    state::ProviderContainer &m_container;
    std::vector<state::Subscription> m_subs;
    RichTextEditor *m_editor;
    std::shared_ptr<speech::SpeechSession> m_speech;
    QString m_routeId;
    QString m_title;
    QString m_excerpt;
    QString m_linkedEventId;
    QSet<QString> m_categories;
    bool m_marathon = false;
    QString m_status = QStringLiteral("draft");
    bool m_dzen = false;
    bool m_vk = false;
    bool m_vkRally = false;
    bool m_telegram = false;
    bool m_max = false;
    bool m_urgent = false;
    bool m_busy = false;
    QString m_error;
    bool m_ready = false;
    bool m_loadFailed = false;
    std::optional<QString> m_coverLabel;
    std::optional<QString> m_coverFileId;
    std::optional<qint64> m_editId;
    QString m_loadedDate;
    EventsStatus m_eventsStatus = EventsStatus::Loading;
    QString m_eventsError;
    QList<events::DirectusEvent> m_events;
    bool m_recognizerAvailable = false;
    bool m_listening = false;
    DictationTarget m_target = DictationTarget::Body;
    QString m_preview;
    bool m_started = false;
    // The editor holds the body's Markdown source as unformatted text.
    bool m_sourceBody = false;
};

} // namespace verta::presentation
