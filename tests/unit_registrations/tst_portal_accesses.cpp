/*
 * Checks how a list of race registrations becomes a list of portals: which registrations count,
 * what they are grouped by, where the title comes from and how the result is sorted. Each table
 * row goes through buildAccesses() and, for a signed-in member, through the step that adds the
 * static portals; the outcome is compared as one line of text per portal. A separate test looks at
 * the made-up registration behind a static portal.
 */
#include "features/portals/domain/portal_access.h"
#include "test_registry.h"

#include <QtTest>

using verta::portals::PortalAccess;
using verta::portals::PortalAccessService;
using verta::registrations::RaceRegistration;
using verta::registrations::RaceType;
using verta::registrations::RegistrationStatus;

Q_DECLARE_METATYPE(QList<RaceRegistration>)

namespace {

// A slug or title left out stays unset. One table row passes an empty slug instead, and both lead
// to a portal keyed by the race type.
RaceRegistration reg(const QString &id, RaceType type, RegistrationStatus status,
                     std::optional<QString> slug = std::nullopt, std::optional<QString> title = std::nullopt)
{
    RaceRegistration r;
    r.id = id;
    r.email = QStringLiteral("rider@example.com");
    r.raceType = type;
    r.status = status;
    r.eventSlug = std::move(slug);
    r.eventTitle = std::move(title);
    return r;
}

// "key=title[id,id]" per portal, in list order.
QStringList describe(const QList<PortalAccess> &portals)
{
    QStringList out;
    for (const PortalAccess &p : portals) {
        QStringList ids;
        // The ids keep the order of the portal's list, so registrations in the wrong order fail
        // the comparison too.
        for (const RaceRegistration &r : p.registrations)
            ids.append(r.id);
        out.append(p.key + QLatin1Char('=') + p.title + QLatin1Char('[') + ids.join(QLatin1Char(','))
                   + QLatin1Char(']'));
    }
    return out;
}

} // namespace

// The direction portals built from a member's registrations, with and without the static ones.
class TstPortalAccesses : public QObject {
    Q_OBJECT

    static QString label(RaceType::Member m) { return RaceType(m).label(); }

private Q_SLOTS:
    void portals_data()
    {
        QTest::addColumn<QList<RaceRegistration>>("registrations");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("expected");
        const auto A = RegistrationStatus::Approved;

        // The titles are taken from RaceType, so a changed label does not break these rows.
        QStringList statics{QStringLiteral("brakmoor=%1[static-brakmoor]").arg(label(RaceType::Brakmoor)),
                            QStringLiteral("dravon=%1[static-dravon]").arg(label(RaceType::Dravon)),
                            QStringLiteral("ulvenar=%1[static-ulvenar]").arg(label(RaceType::Ulvenar))};
        // The portals come out in title order, which need not be key order. The compared part
        // starts right after the first "=", that is, with the title.
        std::sort(statics.begin(), statics.end(), [](const QString &a, const QString &b) {
            return a.section(QLatin1Char('='), 1) < b.section(QLatin1Char('='), 1);
        });
        QTest::newRow("no registrations, signed in") << QList<RaceRegistration>() << true << statics;
        // Signed out, a member without registrations gets no portals at all.
        QTest::newRow("no registrations, signed out") << QList<RaceRegistration>() << false << QStringList();

        // Only the dravon line changes: r1 takes the place of static-dravon, while key, title and
        // position stay.
        QStringList withDravon = statics;
        for (QString &line : withDravon)
            if (line.startsWith(QLatin1String("dravon=")))
                line = QStringLiteral("dravon=%1[r1]").arg(label(RaceType::Dravon));
        QTest::newRow("approved without slug replaces the static portal")
            << QList<RaceRegistration>{reg(QStringLiteral("r1"), RaceType::Dravon, A)} << true << withDravon;

        // r1 opens the portal and gives it its title. r3 joins it although its race type differs,
        // and its own title is not used. r2 is pending and r4 rejected, so neither appears.
        QTest::newRow("same slug forms one portal titled after the first") << QList<RaceRegistration>{
            reg(QStringLiteral("r1"), RaceType::Brakmoor, A, QStringLiteral("raid-24"), QStringLiteral("Рейд 24")),
            reg(QStringLiteral("r2"), RaceType::Brakmoor, RegistrationStatus::Pending, QStringLiteral("raid-24")),
            reg(QStringLiteral("r3"), RaceType::Dravon, A, QStringLiteral("raid-24"), QStringLiteral("Другое")),
            reg(QStringLiteral("r4"), RaceType::Ulvenar,
                RegistrationStatus::Rejected)} << false << QStringList{QStringLiteral("raid-24=Рейд 24[r1,r3]")};

        // An empty slug counts like an unset one, so r1 and r2 meet under the race type's text
        // "unknown". The event title of r1 names the portal.
        QTest::newRow("unknown race type without slug")
            << QList<RaceRegistration>{reg(QStringLiteral("r1"), RaceType::Unknown, A, QString(),
                                           QStringLiteral("Зимний кубок")),
                                       reg(QStringLiteral("r2"), RaceType::Unknown, A)}
            << false << QStringList{QStringLiteral("unknown=Зимний кубок[r1,r2]")};

        // Upper-case "Z" comes before lower-case "a", and Cyrillic letters come after both.
        // Neither the slugs a, b, c nor the input order decide the result.
        QTest::newRow("sorted by title in code-unit order")
            << QList<RaceRegistration>{reg(QStringLiteral("r1"), RaceType::Brakmoor, A, QStringLiteral("b"),
                                           QStringLiteral("ярмарка")),
                                       reg(QStringLiteral("r2"), RaceType::Brakmoor, A, QStringLiteral("a"),
                                           QStringLiteral("Zeta")),
                                       reg(QStringLiteral("r3"), RaceType::Brakmoor, A, QStringLiteral("c"),
                                           QStringLiteral("alpha"))}
            << false
            << QStringList{QStringLiteral("a=Zeta[r2]"), QStringLiteral("c=alpha[r3]"),
                           QStringLiteral("b=ярмарка[r1]")};
    }
    void portals()
    {
        QFETCH(QList<RaceRegistration>, registrations);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, expected);
        QList<PortalAccess> portals = PortalAccessService::buildAccesses(registrations);
        // The static portals are added to the finished list, so the signed-out rows show what
        // buildAccesses() gives by itself.
        if (signedIn)
            portals = PortalAccessService::withStaticPortalsForSignedInUser(portals);
        QCOMPARE(describe(portals), expected);
    }

    // The placeholder is approved and verified but belongs to nobody: its e-mail and participant
    // data are empty and the optional fields are unset. Its id joins "static-" and the race type's
    // stored text.
    void staticRegistration()
    {
        const RaceRegistration r = PortalAccessService::staticRegistration(RaceType::Ulvenar);
        QCOMPARE(r.id, QStringLiteral("static-ulvenar"));
        QVERIFY(r.status == RegistrationStatus::Approved);
        QVERIFY(r.emailVerified);
        QVERIFY(r.email.isEmpty() && !r.authUserId && !r.eventSlug && !r.eventTitle && !r.createdAt);
        QVERIFY(r.participantData.isEmpty());
    }
};

VERTA_TEST_CLASS(TstPortalAccesses)
#include "tst_portal_accesses.moc"
