#include "data/engine/engine.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/engine/open_store.h"
#include "paradox_writer.h"
#include "pg_test_server.h"
#include "qt_printing.h"
#include "table_copy.h"
#include "table_places.h"
#include "backup/backup_folders.h"

#include <QCoreApplication>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>

namespace {

using Values = std::vector<QVariant>;  // a record's fields in table order
const QVariant None;                   // a field without a value

Values shoe(QVariant model, QVariant colour, QVariant sole, QVariant supplier, QVariant remark, QVariant order) {
    return {model, colour, sole, supplier, remark, order};
}

// An order: batch, order no., model, colour, cases, pairs, the sizes 33 to 48
// (none unless given), remark, counted, supplier, sole.
Values order(QVariant batch, QVariant cases, std::map<int, QVariant> sizes, QVariant remark, QVariant counted) {
    Values v{batch, QStringLiteral("2601"), QStringLiteral("A1001"), QStringLiteral("黑"), cases, qint64(120)};
    for (int size = 33; size <= 48; ++size)
        v.push_back(sizes.count(size) ? sizes[size] : None);
    v.insert(v.end(), {remark, counted, QStringLiteral("温州鑫达鞋材"), QStringLiteral("D-301")});
    return v;
}

Values statistic(QVariant supplier, QVariant sole, QVariant pairs, QVariant order) {
    Values v{supplier, sole, pairs};
    for (int size = 33; size <= 48; ++size)
        v.push_back(size == 40 ? pairs : None);
    v.push_back(order);
    return v;
}

struct TableRecords {
    QString table;
    std::vector<Values> records;
};

// Records that a careless copy would change: empty text beside no value,
// quotes and Chinese, whole numbers beyond a double's precision, booleans
// with and without a value; and enough statistics rows to be sent in groups.
std::vector<TableRecords> edgeRecords() {
    const qint64 big = (qint64(1) << 53) + 1;
    std::vector<TableRecords> tables = {
        {QStringLiteral("shoes.db"),
         {shoe(QStringLiteral("A1001"), QStringLiteral("黑"), QStringLiteral("D-301"), QStringLiteral("温州鑫达鞋材"), None,
               QStringLiteral("A1001黑")),
          shoe(QStringLiteral("O'Neil \"X\""), QStringLiteral("棕/BROWN"), QStringLiteral(""), None,
               QStringLiteral("a;b--c\\d 'q' ?"), QStringLiteral("  前后空格  ")),
          shoe(None, QStringLiteral(""), QStringLiteral("R-1"), QStringLiteral("供应商,逗号{}"),
               QStringLiteral("两行\n备注\t制表"), QStringLiteral("𠀀"))}},
        {QStringLiteral("dd.db"),
         {order(QStringLiteral("2601001"), qint64(10),
                {{33, qint64(0)}, {34, qint64(-5)}, {40, std::numeric_limits<qint64>::max()}, {48, big}},
                QStringLiteral("加急，月底前交货"), true),
          order(QStringLiteral("2601002"), None, {{41, std::numeric_limits<qint64>::min()}}, QStringLiteral(""), false),
          order(QStringLiteral(""), qint64(0), {}, None, None)}},
        {QStringLiteral("xdtj.db"),
         {statistic(None, None, None, None), statistic(QStringLiteral(""), QStringLiteral(""), qint64(0), QStringLiteral("")),
          statistic(QStringLiteral("东莞永利橡胶"), QStringLiteral("R-118"), qint64(240), QStringLiteral("1")),
          statistic(QStringLiteral("东莞永利橡胶"), QStringLiteral("R-118"), qint64(240), QStringLiteral("1"))}},
    };
    for (int i = 0; i < 700; ++i)
        tables[2].records.push_back(statistic(QStringLiteral("厂%1").arg(i % 7), QStringLiteral("S-%1").arg(i), qint64(i),
                                              QString::number(i)));
    return tables;
}

// Stores records as they are given, below the conversions of an edit.
void storeRecords(const QString& place, const QString& table, const std::vector<Values>& records) {
    data::Engine engine(place);
    const std::shared_ptr<data::OpenTable> t = engine.table(table);
    std::vector<int> fields(t->fields.size());
    std::iota(fields.begin(), fields.end(), 0);
    for (const Values& record : records) {
        data::Row row = record;
        row.push_back(QVariant(qint64(0)));
        t->connection->insertRow(*t, fields, row);
    }
}

// The records of a table as stored, in rowid order; booleans read as bool.
std::vector<Values> storedRecords(const QString& place, const QString& table) {
    data::Engine engine(place);
    const std::shared_ptr<data::OpenTable> t = engine.table(table);
    data::Statement& st =
        t->connection->prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(t->rowColumns(), t->quotedName));
    std::vector<Values> records;
    while (st.step()) {
        Values record;
        for (std::size_t i = 0; i < t->fields.size(); ++i) {
            QVariant v = st.column(int(i) + 1);
            if (v.isValid() && t->fields[i].kind == data::FieldKind::Boolean)
                v = QVariant(v.toLongLong() != 0);
            record.push_back(v);
        }
        records.push_back(record);
    }
    st.reset();
    return records;
}

void expectSameRecords(const std::vector<Values>& actual, const std::vector<Values>& expected, const char* where) {
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t f = 0; f < expected[r].size(); ++f) {
            const QVariant& a = actual[r][f];
            const QVariant& e = expected[r][f];
            // Text stays text: an order number is not a number.
            const bool sameKind = (a.typeId() == QMetaType::QString) == (e.typeId() == QMetaType::QString);
            const bool same = a.isValid() == e.isValid() && (!e.isValid() || (sameKind && a == e));
            EXPECT_TRUE(same) << where << " record " << r << " field " << f << ": " << a.toString().toStdString()
                              << " (valid " << a.isValid() << ") instead of " << e.toString().toStdString() << " (valid "
                              << e.isValid() << ")";
        }
}

class TableCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        server = pgTestDatabase();
    }

    QString folder(const QString& name) const { return scratch.filePath(name); }

    QTemporaryDir scratch;
    QString server;
};

TEST_F(TableCopy, AFolderGoesOntoTheServerAndBackFieldByField) {
    const std::vector<TableRecords> tables = edgeRecords();
    createAllTables(folder(QStringLiteral("a")));
    for (const TableRecords& t : tables)
        storeRecords(folder(QStringLiteral("a")), t.table, t.records);

    const std::vector<CopiedTable> up = copyTables(folder(QStringLiteral("a")), server);
    const std::vector<CopiedTable> down = copyTables(server, folder(QStringLiteral("b")));  // made by the copy

    ASSERT_EQ(up.size(), tables.size());
    ASSERT_EQ(down.size(), tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(tables[i].table.toStdString());
        EXPECT_EQ(up[i].fileName, tables[i].table);
        EXPECT_EQ(up[i].rows, qint64(tables[i].records.size()));
        EXPECT_EQ(down[i].rows, qint64(tables[i].records.size()));
        expectSameRecords(storedRecords(server, tables[i].table), tables[i].records, "on the server");
        expectSameRecords(storedRecords(folder(QStringLiteral("b")), tables[i].table), tables[i].records, "back in a folder");
    }
    EXPECT_EQ(copySummary(up).join(QLatin1Char('\n')),
              QStringLiteral("shoes.db：已复制 3 条记录\ndd.db：已复制 3 条记录\nxdtj.db：已复制 704 条记录"));
}

// A target table that holds records refuses the copy, naming it, and nothing
// is written anywhere: not even the missing tables are made.
TEST_F(TableCopy, RefusesATargetThatHoldsRecordsWritingNothing) {
    const std::vector<TableRecords> tables = edgeRecords();
    const QString source = folder(QStringLiteral("source"));
    createAllTables(source);
    for (const TableRecords& t : tables)
        storeRecords(source, t.table, t.records);

    struct Case {
        bool onServer;
        QString fullTable;
    };
    const Case cases[] = {
        {false, QStringLiteral("shoes.db")}, {false, QStringLiteral("dd.db")}, {false, QStringLiteral("xdtj.db")},
        {true, QStringLiteral("shoes.db")},  {true, QStringLiteral("dd.db")},  {true, QStringLiteral("xdtj.db")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.fullTable + (c.onServer ? " on the server" : " in a folder")).toStdString());
        const QString target = c.onServer ? freshPgDatabase(pgTestServerUri(), QStringLiteral("tavrel_tools_copy_target"))
                                          : folder(QStringLiteral("target%1").arg(++n));
        createTables(target, {c.fullTable});
        const Values record = std::find_if(tables.begin(), tables.end(), [&](const TableRecords& t) {
                                  return t.table == c.fullTable;
                              })->records.back();
        storeRecords(target, c.fullTable, {record});
        try {
            copyTables(source, target);
            ADD_FAILURE() << "copied over a table that holds records";
        } catch (const data::EngineError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("“%1”").arg(c.fullTable))) << e.message().toStdString();
        }
        QStringList others{QStringLiteral("shoes.db"), QStringLiteral("dd.db"), QStringLiteral("xdtj.db")};
        others.removeAll(c.fullTable);
        EXPECT_EQ(missingTables(target), others);
        expectSameRecords(storedRecords(target, c.fullTable), {record}, "the target's table");
    }
}

// Empty tables already there are filled; the copy's rows follow any the
// sequence of the server handed out before.
TEST_F(TableCopy, FillsEmptyTablesAlreadyThere) {
    const std::vector<TableRecords> tables = edgeRecords();
    createAllTables(folder(QStringLiteral("a")));
    storeRecords(folder(QStringLiteral("a")), tables[1].table, tables[1].records);
    createAllTables(server);
    storeRecords(server, tables[1].table, tables[1].records);
    {
        data::Engine engine(server);
        const std::shared_ptr<data::OpenTable> dd = engine.table(QStringLiteral("dd.db"));
        dd->connection->exec(QStringLiteral("DELETE FROM dd"));
    }
    copyTables(folder(QStringLiteral("a")), server);
    expectSameRecords(storedRecords(server, tables[1].table), tables[1].records, "on the server");
    EXPECT_TRUE(storedRecords(server, QStringLiteral("shoes.db")).empty());
}

// Records of an earlier release that share a key, which the server refuses:
// the copy fails, and the tables it had filled are empty again.
TEST_F(TableCopy, ACopyThatFailsOnItsWayLeavesTheTargetEmpty) {
    const std::vector<TableRecords> tables = edgeRecords();
    const QString source = folder(QStringLiteral("old"));
    createAllTables(source);
    for (const TableRecords& t : tables)
        storeRecords(source, t.table, t.records);
    {
        data::Engine engine(source);
        const std::shared_ptr<data::OpenTable> dd = engine.table(QStringLiteral("dd.db"));
        dd->connection->exec(QStringLiteral("DROP INDEX dd_key"));
        data::Row again = tables[1].records[0];  // its batch number once more
        again.push_back(QVariant(qint64(0)));
        std::vector<int> fields(dd->fields.size());
        std::iota(fields.begin(), fields.end(), 0);
        dd->connection->insertRow(*dd, fields, again);
    }

    EXPECT_THROW(copyTables(source, server), data::EngineError);
    for (const TableRecords& t : tables)
        EXPECT_TRUE(storedRecords(server, t.table).empty()) << t.table.toStdString();
}

TEST_F(TableCopy, CreatingOnAServerTwiceRefusesTheSecondTime) {
    createAllTables(server);
    storeRecords(server, QStringLiteral("dd.db"), {edgeRecords()[1].records[0]});
    const QStringList attempts[] = {
        {QStringLiteral("shoes.db"), QStringLiteral("dd.db"), QStringLiteral("xdtj.db")},
        {QStringLiteral("dd.db")},
        {QStringLiteral("xdtj.db")},
    };
    for (const QStringList& tables : attempts) {
        SCOPED_TRACE(tables.join(',').toStdString());
        EXPECT_THROW(createTables(server, tables), data::EngineError);
        EXPECT_EQ(storedRecords(server, QStringLiteral("dd.db")).size(), 1u);
    }
    EXPECT_TRUE(missingTables(server).isEmpty());
}

TEST(ShownPlace, LeavesAnyPasswordOut) {
    struct Case {
        const char* uri;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://clerk:Sekr3t@db.factory:5432/tavrel", "postgresql://clerk@db.factory:5432/tavrel"},
        {"postgres://:Sekr3t@db/tavrel", "postgres://db/tavrel"},
        {"postgresql://clerk:Se@kr3t@db/tavrel?sslmode=require", "postgresql://clerk@db/tavrel?sslmode=require"},
        {"postgresql://clerk@db/tavrel?password=Sekr3t&sslmode=require", "postgresql://clerk@db/tavrel?sslmode=require"},
        {"postgresql:///tavrel?host=/run/pg&PASSWORD=Sekr3t", "postgresql:///tavrel?host=/run/pg"},
        {"postgresql://clerk@db/tavrel?%70assword=Sekr3t&sslmode=require", "postgresql://clerk@db/tavrel?sslmode=require"},
        {"postgresql://clerk@db/tavrel?sslmode=require&pass%77ord=Sekr3t", "postgresql://clerk@db/tavrel?sslmode=require"},
        {"POSTGRES://clerk:Sekr3t@db/tavrel", "POSTGRES://clerk@db/tavrel"},
        {"postgresql://clerk:Sekr3t@db", "postgresql://clerk@db"},
        {"postgresql://db1:5432,db2:5433/tavrel?target_session_attrs=read-write",
         "postgresql://db1:5432,db2:5433/tavrel?target_session_attrs=read-write"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownPlace(QString::fromUtf8(c.uri)), QString::fromUtf8(c.shown)) << c.uri;
        // A place with a password is refused; the others are taken as given.
        EXPECT_EQ(passwordInPlace(QString::fromUtf8(c.uri)), std::strcmp(c.uri, c.shown) != 0) << c.uri;
    }
    for (const char* without : {"postgresql://db/tavrel?", "postgresql://clerk@db/tavrel?sslmode=require&&port=5433",
                                "postgresql://db/tavrel?passfile=/home/a/.pgpass", "/home/a:b@c/tables"})
        EXPECT_FALSE(passwordInPlace(QString::fromUtf8(without))) << without;
}

struct ToolRun {
    int exitCode;
    QString output;  // standard output and error
};

ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(TAVREL_TABLES_TOOL), arguments);
    EXPECT_TRUE(tool.waitForFinished(120000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAll())};
}

// The table tool's commands on a server, given with a password that must
// never be shown; demo fills the server through the live queries.
TEST_F(TableCopy, TheToolWorksOnAServerWithoutShowingItsPassword) {
    const QString password = QStringLiteral("Sekr3t-pw");
    const QString uri = server;
    const QString withPassword = server + (server.contains(QLatin1Char('?')) ? "&" : "?") + QStringLiteral("password=") + password;
    const QString unreachable = QStringLiteral("postgresql://clerk@127.0.0.1:1/none?connect_timeout=2");
    const QString refused = passwordInPlaceText().section(QLatin1Char('\n'), 0, 0);
    const QString back = folder(QStringLiteral("back"));
    struct Case {
        QStringList arguments;
        int exitCode;
        QString line;  // a line of the output
    };
    const Case cases[] = {
        {{"demo", uri}, 0, QStringLiteral("已在%1建立数据表shoes.db、dd.db和xdtj.db。").arg(shownPlace(uri))},
        {{"create", uri}, 1, ""},
        {{"check", uri}, 0, QStringLiteral("%1中的数据表都已是最新的。").arg(shownPlace(uri))},
        {{"copy", uri, back}, 0, "dd.db：已复制 36 条记录"},
        {{"copy", back, uri}, 1, ""},
        {{"check", unreachable}, 1, ""},
        {{"create", unreachable}, 1, ""},
        {{"copy", back, unreachable}, 1, ""},
        {{"check", withPassword}, 1, refused},
        {{"copy", back, withPassword}, 1, refused},
        {{"demo", QStringLiteral("postgresql://clerk:%1@127.0.0.1:1/none").arg(password)}, 1, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.first().toStdString());
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(password)) << run.output.toStdString();
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(run.output.split(QLatin1Char('\n')).contains(c.line)) << run.output.toStdString();
        }
    }
    EXPECT_FALSE(shownPlace(withPassword).contains(password));
    EXPECT_EQ(storedRecords(server, QStringLiteral("shoes.db")).size(), 30u);
    EXPECT_EQ(storedRecords(server, QStringLiteral("dd.db")), storedRecords(back, QStringLiteral("dd.db")));
}

// Paradox tables go onto a server as a whole, by way of a folder of the
// tool's own; a second import refuses, since the server's tables hold records.
TEST_F(TableCopy, ParadoxTablesAreImportedOntoAServer) {
    const QString paradox = folder(QStringLiteral("paradox"));
    ASSERT_TRUE(QDir().mkpath(paradox));
    const std::vector<paradox_fixture::Field> fields = paradox_fixture::orderFields();
    std::vector<paradox_fixture::Record> orders;
    for (const char* batch : {"2601001", "2601002"}) {
        paradox_fixture::Record record(fields.size());
        record[0] = QString::fromLatin1(batch);
        record[1] = QStringLiteral("2601");
        orders.push_back(record);
    }
    paradox_fixture::writeTable(QDir(paradox).filePath(QStringLiteral("SHOES.DB")), {paradox_fixture::catalogueFields()});
    paradox_fixture::writeTable(QDir(paradox).filePath(QStringLiteral("DD.DB")), {fields, orders});
    paradox_fixture::writeTable(QDir(paradox).filePath(QStringLiteral("XDTJ.DB")), {paradox_fixture::statisticsFields()});

    const int exitCodes[] = {0, 1};
    for (const int exitCode : exitCodes) {
        const ToolRun run = runTool({QStringLiteral("import-paradox"), paradox, server});
        EXPECT_EQ(run.exitCode, exitCode) << run.output.toStdString();
        const std::vector<Values> stored = storedRecords(server, QStringLiteral("dd.db"));
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0][0].toString(), QStringLiteral("2601001"));
        EXPECT_EQ(stored[1][0].toString(), QStringLiteral("2601002"));
    }
}

}  // namespace

namespace {

// A server's tables into a dated backup of table files, and back onto a
// server, into empty tables only.
TEST_F(TableCopy, TheToolBacksUpAServerAndRestoresIntoEmptyTablesOnly) {
    ASSERT_EQ(runTool({QStringLiteral("demo"), server}).exitCode, 0);
    const QString dest = folder(QStringLiteral("备份"));
    const ToolRun made = runTool({QStringLiteral("backup"), server, dest});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const std::vector<backup::BackupEntry> listed = backup::listBackups(dest);
    ASSERT_EQ(listed.size(), 1u);
    const qint64 orders = qint64(storedRecords(server, QStringLiteral("dd.db")).size());
    EXPECT_EQ(listed[0].manifest.rowsOf(QStringLiteral("dd.db")), orders);
    EXPECT_EQ(listed[0].manifest.rowsOf(QStringLiteral("shoes.db")), 30);
    EXPECT_TRUE(made.output.contains(QStringLiteral("鞋底型号表30条，订单表%1条").arg(orders))) << made.output.toStdString();

    const QString empty = freshPgDatabase(pgTestServerUri(),
                                          QStringLiteral("tavrel_restore_%1").arg(QCoreApplication::applicationPid()));
    const ToolRun restored = runTool({QStringLiteral("restore"), listed[0].path, empty});
    ASSERT_EQ(restored.exitCode, 0) << restored.output.toStdString();
    for (const char* table : {"shoes.db", "dd.db", "xdtj.db"})
        EXPECT_EQ(storedRecords(empty, QString::fromLatin1(table)), storedRecords(server, QString::fromLatin1(table))) << table;

    // Tables that hold records are never written over.
    const ToolRun refused = runTool({QStringLiteral("restore"), listed[0].path, server});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("已有记录，不能覆盖；没有复制任何数据。"))) << refused.output.toStdString();
    EXPECT_EQ(qint64(storedRecords(server, QStringLiteral("dd.db")).size()), orders);
}

}  // namespace
