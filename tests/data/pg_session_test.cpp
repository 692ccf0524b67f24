// The connection to a PostgreSQL server: parameters, values both ways,
// faults, and the advisory locks that desks take.
#include "data/server/pg_advisory_lock.h"
#include "pg_test_database.h"
#include "qt_printing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <limits>

namespace {

using data::pg::ArrayParam;
using data::pg::Session;

class PgSession : public ::testing::Test {
protected:
    void SetUp() override {
        session = Session::connect(pgBaseUri(), QStringLiteral("测试桌"));
    }

    data::pg::ResultRow onlyRow(const QString& sql, const std::vector<QVariant>& params) {
        const data::pg::Result result = session->run(sql, params);
        EXPECT_EQ(result.rows.size(), 1u) << sql.toStdString();
        return result.rows.empty() ? data::pg::ResultRow() : result.rows.front();
    }

    std::unique_ptr<Session> session;
};

// A port of this machine that nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(PgSession, QuestionMarksOutsideQuotesAreTheParameters) {
    struct Case {
        const char* sql;
        std::vector<QVariant> params;
        std::vector<QVariant> row;
    };
    const Case cases[] = {
        {"SELECT ?::text, ?::bigint", {"a", 5}, {"a", qint64(5)}},
        {"SELECT '?', ?::text", {"x"}, {"?", "x"}},
        {"SELECT 'it''s ?', ?::text, '?'''", {"x"}, {"it's ?", "x", "?'"}},
        {"SELECT ?::text || '\"?\"'", {"x"}, {"x\"?\""}},
        {"SELECT \"?\".v, \"a\"\"?\".v FROM (SELECT ?::text AS v) AS \"?\", (SELECT ?::text AS v) AS \"a\"\"?\"",
         {"one", "two"},
         {"one", "two"}},
        {"SELECT concat(?::text, ?::text, ?::text, ?::text, ?::text, ?::text, ?::text, ?::text, ?::text, ?::text, "
         "?::text, ?::text)",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
         {"abcdefghijkl"}},
        {"SELECT 1", {}, {qint64(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(onlyRow(QString::fromUtf8(c.sql), c.params), c.row);
    }
}

TEST_F(PgSession, AWrongNumberOfParametersIsRefused) {
    EXPECT_THROW(session->run(QStringLiteral("SELECT ?::text, ?::text"), {"one"}), data::EngineError);
    EXPECT_THROW(session->run(QStringLiteral("SELECT '?'"), {"one"}), data::EngineError);
    // the statement stays usable with the right count
    EXPECT_EQ(onlyRow(QStringLiteral("SELECT ?::text, ?::text"), {"a", "b"}), (data::pg::ResultRow{"a", "b"}));
}

TEST_F(PgSession, StatementsBeyondThoseKeptPreparedStillRun) {
    // more distinct texts than the session keeps prepared, then the first
    // ones again, inside a transaction and out of it
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            session->exec(QStringLiteral("BEGIN"));
        for (int n = 0; n < 300; ++n)
            ASSERT_EQ(onlyRow(QStringLiteral("SELECT ?::bigint + %1").arg(n), {1}).at(0), QVariant(qint64(n + 1)));
    }
    session->exec(QStringLiteral("COMMIT"));
}

TEST_F(PgSession, ValuesComeBackAsTheyWentAndAsTheirColumnType) {
    struct Case {
        const char* cast;
        QVariant sent;
        QVariant received;
    };
    const Case cases[] = {
        {"text", QVariant(), QVariant()},
        {"bigint", QVariant(), QVariant()},
        {"boolean", true, true},
        {"boolean", false, false},
        {"bigint", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"bigint", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {"integer", 7, qint64(7)},
        {"smallint", -3, qint64(-3)},
        {"bigint", quint64(1) << 40, qint64(1) << 40},
        {"text", QStringLiteral("鞋底型号 ZX-8012 黑色"), QStringLiteral("鞋底型号 ZX-8012 黑色")},
        {"text", QStringLiteral("it's \"quoted\" \\ back\\slash"), QStringLiteral("it's \"quoted\" \\ back\\slash")},
        {"text", QStringLiteral(""), QStringLiteral("")},
        {"text", QStringLiteral("NULL"), QStringLiteral("NULL")},
        {"double precision", 2.5, QStringLiteral("2.5")},
        {"double precision", 0.1, QStringLiteral("0.1")},
        {"text", 42, QStringLiteral("42")},
        {"text", true, QStringLiteral("t")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cast) + " " + c.sent.toString().toStdString());
        const QVariant received = onlyRow(QStringLiteral("SELECT ?::%1").arg(QLatin1String(c.cast)), {c.sent}).at(0);
        EXPECT_EQ(received.isValid(), c.received.isValid());
        EXPECT_EQ(received.typeId(), c.received.typeId());
        EXPECT_EQ(received, c.received);
    }
}

TEST_F(PgSession, ArrayParametersRoundTripElementByElement) {
    struct Case {
        const char* type;
        std::vector<QVariant> elements;
    };
    const Case cases[] = {
        {"text",
         {"plain", "a,b", "{x}", "}{", "NULL", QVariant(), "with \"quote\"", "back\\slash", "", " spaced ", "中文，逗号",
          "'single'"}},
        {"bigint", {1, -2, QVariant(), qint64(9000000000), qint64(-9000000000), qint64(0),
                    std::numeric_limits<qint64>::min()}},
        {"boolean", {true, false, QVariant()}},
        {"text", {qint64(-5), "x"}},
        {"text", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const data::pg::Result result = session->run(
            QStringLiteral("SELECT x FROM unnest(?::%1[]) WITH ORDINALITY AS u(x, n) ORDER BY n").arg(QLatin1String(c.type)),
            {QVariant::fromValue(ArrayParam{c.elements})});
        ASSERT_EQ(result.rows.size(), c.elements.size());
        for (std::size_t i = 0; i < c.elements.size(); ++i) {
            const QVariant& expected = c.elements[i];
            const QVariant& got = result.rows[i].at(0);
            EXPECT_EQ(got.isValid(), expected.isValid()) << i;
            if (expected.isValid()) {
                EXPECT_EQ(got.toString(), expected.toString()) << i;
            }
        }
    }
    const QVariant ids = QVariant::fromValue(ArrayParam{{3, 5}});
    EXPECT_EQ(session->run(QStringLiteral("SELECT g FROM generate_series(1, 6) g WHERE g = ANY(?::bigint[])"), {ids}).rows,
              (std::vector<data::pg::ResultRow>{{qint64(3)}, {qint64(5)}}));
}

TEST_F(PgSession, CommandsReportTheRowsTheyTouched) {
    session->exec(QStringLiteral("CREATE TEMPORARY TABLE t (v bigint)"));
    EXPECT_EQ(session->run(QStringLiteral("INSERT INTO t SELECT generate_series(1, ?::int)"), {4}).affected, 4);
    EXPECT_EQ(session->run(QStringLiteral("UPDATE t SET v = v + 1 WHERE v > ?"), {2}).affected, 2);
    EXPECT_EQ(session->run(QStringLiteral("DELETE FROM t WHERE v = ?"), {99}).affected, 0);
}

TEST_F(PgSession, ServerFaultsKeepTheirStateAndLeaveTheTransactionFailed) {
    session->exec(QStringLiteral("CREATE TEMPORARY TABLE k (v text PRIMARY KEY)"));
    session->exec(QStringLiteral("BEGIN"));
    session->run(QStringLiteral("INSERT INTO k VALUES (?)"), {"A"});
    try {
        session->run(QStringLiteral("INSERT INTO k VALUES (?)"), {"A"});
        FAIL() << "a second A was stored";
    } catch (const data::EngineError& e) {
        EXPECT_TRUE(e.isKeyViolation());
        EXPECT_EQ(e.kind(), data::ErrorKind::Engine);
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505"));
    }
    EXPECT_TRUE(session->inTransaction());
    session->exec(QStringLiteral("ROLLBACK"));
    EXPECT_FALSE(session->inTransaction());

    struct Case {
        const char* sql;
        const char* sqlState;
    };
    const Case cases[] = {
        {"SELEC 1", "42601"},
        {"SELECT no_such_column FROM k", "42703"},
        {"SELECT 'x'::bigint", "22P02"},
        {"SELECT 1 / 0", "22012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            session->run(QString::fromUtf8(c.sql));
            FAIL() << "no fault";
        } catch (const data::EngineError& e) {
            EXPECT_EQ(e.kind(), data::ErrorKind::Engine);
            EXPECT_FALSE(e.isKeyViolation());
            EXPECT_EQ(e.sqlState(), QString::fromLatin1(c.sqlState));
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(PgUnreachable, AClosedPortIsAnUnreachableServerNamedWithoutItsPassword) {
    const QString port = QString::number(closedPort());
    const QString uris[] = {
        QStringLiteral("postgresql://clerk:secret@127.0.0.1:%1/tavrel").arg(port),
        QStringLiteral("host=127.0.0.1 port=%1 dbname=tavrel user=clerk password=secret").arg(port),
    };
    for (const QString& uri : uris) {
        SCOPED_TRACE(uri.toStdString());
        try {
            Session::connect(uri, QStringLiteral("测试桌"));
            FAIL() << "connected";
        } catch (const data::EngineError& e) {
            EXPECT_EQ(e.kind(), data::ErrorKind::ServerUnreachable);
            EXPECT_EQ(e.subject(), QStringLiteral("127.0.0.1:%1/tavrel").arg(port));
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("secret")));
        }
    }
}

// Locations whose password libpq would otherwise show: a scheme in capitals
// (taken as a database's name, password and all) and a broken %-escape
// (quoted in libpq's own message). Neither shows the password anywhere.
TEST(PgUnreachable, ALocationLibpqCannotReadShowsNoPieceOfThePassword) {
    const QString port = QString::number(closedPort());
    struct Case {
        const char* name;
        QString uri;
        QString sqlState;
        QString subject;
    };
    const Case cases[] = {
        {"scheme in capitals", QStringLiteral("POSTGRES://clerk:Sekr3t@127.0.0.1:%1/tavrel").arg(port), QString(),
         QStringLiteral("127.0.0.1:%1/tavrel").arg(port)},
        {"scheme in mixed case", QStringLiteral("PostgreSQL://clerk@127.0.0.1:%1/tavrel?password=Sekr3t").arg(port),
         QString(), QStringLiteral("127.0.0.1:%1/tavrel").arg(port)},
        {"a broken escape in the password", QStringLiteral("postgresql://clerk:Sek%zr3t@127.0.0.1:%1/tavrel").arg(port),
         QStringLiteral("08001"), QString()},
        {"a broken escape in a parameter", QStringLiteral("postgresql://127.0.0.1:%1/tavrel?password=Sek%zr3t").arg(port),
         QStringLiteral("08001"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Session::connect(c.uri, QStringLiteral("测试桌"));
            FAIL() << "connected";
        } catch (const data::EngineError& e) {
            EXPECT_EQ(e.kind(), data::ErrorKind::ServerUnreachable);
            EXPECT_EQ(e.sqlState(), c.sqlState);
            EXPECT_EQ(e.subject(), c.subject);
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("Sek"))) << e.what();
        }
    }
}

TEST_F(PgSession, ALostConnectionIsUnreachableUntilReconnected) {
    const QString sql = QStringLiteral("SELECT ?::text");
    EXPECT_EQ(onlyRow(sql, {"before"}).at(0), QVariant("before"));
    auto other = Session::connect(pgBaseUri(), QStringLiteral("管理桌"));
    auto listener = Session::connect(pgBaseUri(), QStringLiteral("三号桌"));
    listener->exec(QStringLiteral("LISTEN tavrel"));
    other->run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM unnest(?::int[]) AS pid"),
               {QVariant::fromValue(ArrayParam{{session->backendPid(), listener->backendPid()}})});

    // a session waiting for notifications learns it from its socket: the
    // socket turns readable when the server closes it (the minute is only a
    // safety net)
    const QDeadlineTimer ceiling(60'000);
    while (!listener->isBroken() && !ceiling.hasExpired()) {
        pollfd socket{listener->socket(), POLLIN, 0};
        if (socket.fd >= 0)
            poll(&socket, 1, int(ceiling.remainingTime()));
        EXPECT_TRUE(listener->takeNotifications().empty());
    }
    EXPECT_TRUE(listener->isBroken());

    // a session running a statement from the statement's failure
    try {
        session->run(sql, {"after"});
        FAIL() << "ran on a terminated connection";
    } catch (const data::EngineError& e) {
        EXPECT_EQ(e.kind(), data::ErrorKind::ServerUnreachable);
        EXPECT_EQ(e.subject(), session->server());
    }
    EXPECT_TRUE(session->isBroken());
    ASSERT_TRUE(session->reconnect());
    EXPECT_FALSE(session->isBroken());
    // the statement prepared before is prepared again on the new connection
    EXPECT_EQ(onlyRow(sql, {"again"}).at(0), QVariant("again"));
    EXPECT_EQ(data::pg::deskName(onlyRow(QStringLiteral("SELECT current_setting('application_name')"), {}).at(0).toString()),
              QStringLiteral("测试桌"));
}

TEST_F(PgSession, DeskNamesPassTheServerWhole) {
    struct Case {
        QString desk;
        QString read;  // what the other desks read
    };
    const Case cases[] = {
        {QStringLiteral("一号桌"), QStringLiteral("一号桌")},
        {QStringLiteral("desk 2 (50% 🧾)"), QStringLiteral("desk 2 (50% 🧾)")},
        {QStringLiteral("plain-ascii_name"), QStringLiteral("plain-ascii_name")},
        {QString(), QString()},
        // 63 bytes at most, cut after a whole character: 7 of 9 bytes each
        {QStringLiteral("财务科办公室的第二台电脑"), QStringLiteral("财务科办公室的")},
        {QStringLiteral("🧾🧾🧾🧾🧾"), QStringLiteral("🧾🧾🧾🧾🧾").left(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desk.toStdString());
        auto desk = Session::connect(pgBaseUri(), c.desk);
        const QString stored = session->run(QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = ?::int"),
                                            {desk->backendPid()})
                                   .rows.at(0)
                                   .at(0)
                                   .toString();
        EXPECT_EQ(data::pg::deskName(stored), c.read) << stored.toStdString();
    }
}

TEST_F(PgSession, AnAdvisoryLockNamesTheDeskHoldingIt) {
    auto other = Session::connect(pgBaseUri(), QStringLiteral("二号桌"));
    const QString name = QStringLiteral("统计 xdtj");
    ASSERT_TRUE(data::pg::tryAdvisoryLock(*other, name));
    EXPECT_FALSE(data::pg::tryAdvisoryLock(*session, name));
    EXPECT_EQ(data::pg::advisoryLockHolder(*session, name), QStringLiteral("二号桌"));
    EXPECT_EQ(data::pg::advisoryLockHolder(*session, QStringLiteral("统计 dd")), QString());
    EXPECT_TRUE(data::pg::tryAdvisoryLock(*session, QStringLiteral("统计 dd")));

    data::pg::advisoryUnlock(*other, name);
    EXPECT_EQ(data::pg::advisoryLockHolder(*session, name), QString());
    ASSERT_TRUE(data::pg::tryAdvisoryLock(*session, name));
    EXPECT_EQ(data::pg::advisoryLockHolder(*other, name), QStringLiteral("测试桌"));
    EXPECT_FALSE(data::pg::tryAdvisoryLock(*other, name));

    // a desk that goes away gives up its locks (once its server process has
    // seen it go): a third session asks for the locks it held and is woken
    // by the server when they are given up (the minute is only a safety net)
    const int gone = session->backendPid();
    session.reset();
    auto waiter = Session::connect(pgBaseUri(), QStringLiteral("四号桌"));
    waiter->exec(QStringLiteral("SET lock_timeout = '60s'"));
    waiter->run(QStringLiteral("SELECT pg_advisory_lock((l.classid::bigint << 32) | l.objid::bigint) FROM pg_locks l "
                               "WHERE l.locktype = 'advisory' AND l.objsubid = 1 AND l.pid = ?::int"),
                {gone});
    waiter->exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    EXPECT_TRUE(data::pg::tryAdvisoryLock(*other, name));
}

}  // namespace

namespace {

// The limits of the sessions a test connects, the program's again afterwards.
class ShorterLimits {
public:
    explicit ShorterLimits(const data::pg::SessionLimits& limits) { data::pg::setSessionLimits(limits); }
    ~ShorterLimits() { data::pg::setSessionLimits(kept_); }
    ShorterLimits(const ShorterLimits&) = delete;
    ShorterLimits& operator=(const ShorterLimits&) = delete;

private:
    data::pg::SessionLimits kept_ = data::pg::sessionLimits();
};

QString setting(Session& session, const char* name) {
    return session.run(QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(name)}).rows.at(0).at(0).toString();
}

// A table of one row, id 1, that two sessions fight over.
void makeContestedTable(Session& session) {
    session.exec(QStringLiteral("DROP TABLE IF EXISTS contested; CREATE TABLE contested (id bigint PRIMARY KEY, v bigint); "
                                "INSERT INTO contested VALUES (1, 0)"));
}

qint64 contestedValue(Session& session) {
    return session.run(QStringLiteral("SELECT v FROM contested WHERE id = 1")).rows.at(0).at(0).toLongLong();
}

}  // namespace

// The program's limits hold on every session, again after a reconnection,
// except where the URI names its own.
TEST(PgSessionLimits, TheProgramsLimitsHoldWhereTheUriNamesNone) {
    struct Case {
        const char* name;
        const char* uriParameters;  // added to the test URI
        std::vector<std::pair<const char*, const char*>> serverSettings;
        std::vector<std::pair<const char*, const char*>> connectionParameters;
    };
    const std::vector<std::pair<const char*, const char*>> programsSettings = {
        {"lock_timeout", "10s"},
        {"idle_in_transaction_session_timeout", "1min"},
        {"statement_timeout", "10min"},
        {"default_toast_compression", "lz4"}};
    const std::vector<std::pair<const char*, const char*>> programsParameters = {
        {"keepalives", "1"}, {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"},
        {"tcp_user_timeout", "60000"}};
    const Case cases[] = {
        {"the program's", "", programsSettings, programsParameters},
        {"the URI's server options",
         "&options=-c%20lock_timeout%3D1234%20-c%20statement_timeout%3D5s%20-c%20default_toast_compression%3Dpglz",
         {{"lock_timeout", "1234ms"},
          {"idle_in_transaction_session_timeout", "1min"},
          {"statement_timeout", "5s"},
          {"default_toast_compression", "pglz"}},
         programsParameters},
        {"the URI's connection parameters",
         "&keepalives_idle=7&tcp_user_timeout=2500",
         programsSettings,
         {{"keepalives", "1"}, {"keepalives_idle", "7"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "2500"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uri = pgBaseUri() + QString::fromLatin1(c.uriParameters);
        auto session = Session::connect(uri, QStringLiteral("测试桌"));
        for (const char* when : {"connected", "reconnected"}) {
            SCOPED_TRACE(when);
            for (const auto& [name, value] : c.serverSettings)
                EXPECT_EQ(setting(*session, name), QString::fromLatin1(value)) << name;
            for (const auto& [keyword, value] : c.connectionParameters)
                EXPECT_EQ(session->connectionParameter(QString::fromLatin1(keyword)), QString::fromLatin1(value)) << keyword;
            ASSERT_TRUE(session->reconnect());
        }
    }
}

// A statement that waits for a record another desk holds gives up after the
// lock timeout, in a transaction or out of one, and names that desk; once the
// desk lets go, the same statement stores.
TEST(PgSessionLimits, AWaitThatRunsOutNamesTheDeskHoldingTheRecord) {
    auto holder = Session::connect(pgBaseUri(), QStringLiteral("前台"));
    makeContestedTable(*holder);
    // ends a wait that no lock timeout ends, a minute on
    holder->exec(QStringLiteral("SET idle_in_transaction_session_timeout = '60s'"));
    data::pg::SessionLimits shortWait;
    shortWait.lockTimeoutMs = 200;
    const ShorterLimits limits(shortWait);
    auto waiter = Session::connect(pgBaseUri(), QStringLiteral("仓库"));
    // another desk writing elsewhere, more recently, is not the one named
    auto bystander = Session::connect(pgBaseUri(), QStringLiteral("财务"));
    bystander->exec(QStringLiteral("CREATE TEMPORARY TABLE elsewhere (v bigint)"));

    const struct {
        const char* name;
        bool inTransaction;
    } cases[] = {{"a statement alone", false}, {"a statement in a transaction", true}};
    const QString update = QStringLiteral("UPDATE contested SET v = ? WHERE id = 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        holder->exec(QStringLiteral("BEGIN; UPDATE contested SET v = -1 WHERE id = 1"));
        bystander->exec(QStringLiteral("BEGIN; INSERT INTO elsewhere VALUES (1)"));
        if (c.inTransaction)
            waiter->exec(QStringLiteral("BEGIN"));
        try {
            waiter->run(update, {7});
            ADD_FAILURE() << "stored over a record another desk holds";
        } catch (const data::EngineError& e) {
            EXPECT_EQ(e.kind(), data::ErrorKind::Engine);
            EXPECT_EQ(e.sqlState(), QStringLiteral("55P03"));
            EXPECT_EQ(e.subject(), QStringLiteral("前台"));
            EXPECT_EQ(e.value(), QStringLiteral("200"));
        }
        EXPECT_EQ(waiter->inTransaction(), c.inTransaction);
        if (c.inTransaction)
            waiter->exec(QStringLiteral("ROLLBACK"));
        holder->exec(QStringLiteral("ROLLBACK"));
        bystander->exec(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(waiter->run(update, {7}).affected, 1);
        EXPECT_EQ(contestedValue(*holder), 7);
    }
}

// A desk that stops in the middle of a transaction is ended by the server
// after the idle limit, which lets go of what it held: a desk waiting for the
// record gets it (its wait is the event; its own lock timeout, a minute, is
// only a safety net). The stopped desk hears why, and reconnects.
TEST(PgSessionLimits, ATransactionLeftIdleIsEndedAndLetsTheOthersOn) {
    auto other = Session::connect(pgBaseUri(), QStringLiteral("仓库"));
    makeContestedTable(*other);
    other->exec(QStringLiteral("SET lock_timeout = '60s'"));
    data::pg::SessionLimits shortIdle;
    shortIdle.idleInTransactionMs = 300;
    const ShorterLimits limits(shortIdle);
    auto stalled = Session::connect(pgBaseUri(), QStringLiteral("前台"));
    stalled->exec(QStringLiteral("BEGIN; UPDATE contested SET v = -1 WHERE id = 1"));

    EXPECT_EQ(other->run(QStringLiteral("UPDATE contested SET v = 5 WHERE id = 1")).affected, 1);
    try {
        stalled->run(QStringLiteral("UPDATE contested SET v = 6 WHERE id = 1"));
        ADD_FAILURE() << "the stalled transaction went on";
    } catch (const data::EngineError& e) {
        EXPECT_EQ(e.kind(), data::ErrorKind::ServerUnreachable);
        EXPECT_EQ(e.sqlState(), QStringLiteral("25P03")) << e.what();
        EXPECT_EQ(e.subject(), stalled->server());
    }
    EXPECT_TRUE(stalled->isBroken());
    ASSERT_TRUE(stalled->reconnect());
    EXPECT_EQ(contestedValue(*stalled), 5);
    EXPECT_EQ(stalled->run(QStringLiteral("UPDATE contested SET v = 6 WHERE id = 1")).affected, 1);
    EXPECT_EQ(contestedValue(*other), 6);
}
