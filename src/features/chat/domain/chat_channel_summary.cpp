/*
 * Reads a channel row in two ways: id, title and slug take the text form as it comes, while the
 * optional columns are tested for presence first, so a missing value stays distinct from an empty
 * text. listTitle() later chooses among those fields.
 */
#include "features/chat/domain/chat_channel_summary.h"

#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

namespace verta::chat {

const QString ChatTitles::untitledGroup = QStringLiteral("Чат");
const QString ChatTitles::untitledDirect = QStringLiteral("Личный чат");
const QString ChatTitles::defaultBranch = QStringLiteral("Общение");

namespace {
std::optional<QString> optionalText(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (!utils::jsonValuePresent(v))
        return std::nullopt;
    return utils::jsonValueText(v);
}
} // namespace

ChatChannelSummary ChatChannelSummary::fromRow(const QJsonObject &row)
{
    ChatChannelSummary s;
    s.id = utils::jsonValueText(row.value(QLatin1String("id")));
    s.title = utils::jsonValueText(row.value(QLatin1String("title")));
    s.slug = utils::jsonValueText(row.value(QLatin1String("slug")));
    // Assigned only when the column holds a value, so a row without it keeps the member's default
    // and is neither direct nor branch.
    if (const auto type = optionalText(row, "channel_type"))
        s.channelType = *type;
    s.parentChannelId = optionalText(row, "parent_channel_id");
    s.branchTopic = optionalText(row, "branch_topic");
    s.directPairKey = optionalText(row, "direct_pair_key");
    return s;
}

QString ChatChannelSummary::listTitle() const
{
    // Blanks are trimmed before the test, so a label of spaces falls through to the stored title.
    if (peerLabel) {
        const QString label = peerLabel->trimmed();
        if (!label.isEmpty())
            return boundedText(label, kShownTextLimit);
    }
    const QString stored = title.trimmed();
    return stored.isEmpty() ? ChatTitles::untitledDirect : boundedText(stored, kShownTextLimit);
}

} // namespace verta::chat
