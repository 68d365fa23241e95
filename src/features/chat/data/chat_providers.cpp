/*
 * Wires the chat repository and the hub's channel list into the state container. The list provider
 * runs a coroutine that reads the display-name mode, asks the repository for the member's channels
 * under that mode and leaves out the general chat. A mode change invalidates the provider, so the
 * whole read runs again.
 */
#include "features/chat/data/chat_providers.h"

#include "features/lirrel/data/lirrel_settings.h"
#include "platform/prefs/shared_preferences_provider.h"

namespace verta::chat {

const state::Provider<ChatRepository> chatRepositoryProvider{
    QStringLiteral("chatRepositoryProvider"),
    [](state::Ref ref) { return ChatRepository(ref.watch(prefs::preferenceStoreProvider)); }};

namespace {
QCoro::Task<QList<ChatChannelSummary>> buildMyChannels(state::Ref ref)
{
    // Titled anew when the display-name mode changes.
    const std::shared_ptr<lirrel::LirrelSettings> settings = ref.watch(lirrel::lirrelDisplayNameModeProvider);
    const lirrel::LirrelDisplayNameMode mode = settings->displayNameMode();
    const QMetaObject::Connection following =
        QObject::connect(settings.get(), &lirrel::LirrelSettings::displayNameModeChanged, settings.get(),
                         [ref] { ref.invalidateSelf(); });
    // Each build makes its own connection. Without this, a rebuild would leave the old one on the
    // settings object, and one mode change would then invalidate more than once.
    ref.onDispose([following] { QObject::disconnect(following); });
    const ChatRepository repository = ref.watch(chatRepositoryProvider);
    auto listing = repository.listMyChannels(mode);
    const QList<ChatChannelSummary> all = co_await std::move(listing);
    QList<ChatChannelSummary> out;
    for (const ChatChannelSummary &c : all)
        if (c.slug != u"general")
            out.append(c);
    co_return out;
}
} // namespace

const state::FutureProvider<QList<ChatChannelSummary>> myChatChannelsProvider{QStringLiteral("myChatChannelsProvider"),
                                                                              &buildMyChannels};

} // namespace verta::chat
