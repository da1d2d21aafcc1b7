// vexa-tb-ctl monitor run as a process against vexa-sim (or the scripted
// sensor where the exact bytes matter) and a real mosquitto: the frames, the
// retained status and info, the stop and the last will, the checks made
// before anything is sent, refused credentials, a port or a sensor that goes
// and comes back, the excursions' events and a full event log.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <set>
#include <thread>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>

#include "params/parameter_table.h"
#include "record/frame_csv.h"
#include "sim/protocol.h"
#include "sim/scripted_sensor.h"
#include "tests/support/mosquitto_broker.h"

namespace {

constexpr const char *NAME = "line";
const std::string EVENT_HEADER = "time,kind,Mvalue,lower,upper,duration_ms,extreme";

QJsonObject json(const std::string &payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// A file's lines without their line ends; `whole` when it ends in one.
struct Lines {
    std::vector<std::string> lines;
    bool whole = false;
};

Lines readLines(const QString &path) {
    QFile file(path);
    Lines read;
    if (!file.open(QIODevice::ReadOnly))
        return read;
    const QByteArray all = file.readAll();
    read.whole = all.endsWith('\n');
    for (const QByteArray &line : all.split('\n'))
        read.lines.push_back(line.toStdString());
    read.lines.pop_back(); // after the last line end, or a part line
    return read;
}

std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> cells;
    for (const QString &cell : QString::fromStdString(line).split(QLatin1Char(',')))
        cells.push_back(cell.toStdString());
    return cells;
}

// Milliseconds of a recording's local time.
qint64 msOf(const std::string &time) {
    return QDateTime::fromString(QString::fromStdString(time).left(23), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

// What a subscriber to vexa-tb/line/# has heard so far.
class Heard {
  public:
    explicit Heard(const std::string &uri, const char *leaf = "#")
        : subscriber_(uri, std::string("vexa-tb/") + NAME + "/" + leaf) {}
    bool connect() { return subscriber_.connect(); }

    // Listens until `done` holds or `ms` have passed.
    template <typename Done> bool until(Done done, int ms = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Received one;
            if (subscriber_.next(one, 50))
                all_.push_back(one);
        }
        return true;
    }
    // Listens until nothing came for `quietMs`.
    void drain(int quietMs = 500) {
        Received one;
        while (subscriber_.next(one, quietMs))
            all_.push_back(one);
    }
    std::vector<Received> on(const char *leaf) const {
        std::vector<Received> some;
        for (const Received &r : all_)
            if (r.topic == std::string("vexa-tb/") + NAME + "/" + leaf)
                some.push_back(r);
        return some;
    }
    // A field of every message on `leaf`, each change once; not what an
    // earlier run left retained.
    std::vector<std::string> changes(const char *leaf, const char *field) const {
        std::vector<std::string> seen;
        for (const Received &r : on(leaf)) {
            if (r.retained)
                continue;
            const std::string value =
                json(r.payload).value(QLatin1String(field)).toString().toStdString();
            if (seen.empty() || seen.back() != value)
                seen.push_back(value);
        }
        return seen;
    }
    bool saw(const char *leaf, const char *field, const std::string &value) const {
        const std::vector<std::string> seen = changes(leaf, field);
        return std::find(seen.begin(), seen.end(), value) != seen.end();
    }
    std::size_t count() const { return all_.size(); }

  private:
    Subscriber subscriber_;
    std::vector<Received> all_;
};

struct Outcome {
    int exitCode = -1;
    std::string err;
};

class Monitor : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(broker.start()) << "mosquitto did not start"; }
    void TearDown() override {
        for (auto &sim : sims)
            endSim(*sim);
        if (monitor.state() != QProcess::NotRunning) {
            monitor.kill();
            monitor.waitForFinished(5000);
        }
    }

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // A path where no earlier run's file lies.
    QString fresh(const char *name) const {
        QFile::remove(path(name));
        return path(name);
    }
    QString link() const { return path("sensor"); }
    QString url() const { return QString::fromStdString(broker.url()); }

    // A vexa-sim serving on the link, once it has said its pseudo-terminal.
    void startSim(const QStringList &arguments = {}) {
        sims.push_back(std::make_unique<QProcess>());
        sims.back()->start(QStringLiteral(VEXA_APP_DIR "/vexa-sim"),
                           QStringList{QStringLiteral("--link"), link()} + arguments);
        ASSERT_TRUE(sims.back()->waitForReadyRead(5000)) << "vexa-sim did not start";
    }
    static void endSim(QProcess &sim) {
        sim.terminate();
        sim.waitForFinished(5000);
    }
    // A replay file of frames whose Mvalue goes as `mvalues`, in the band 400..600.
    QString replayOf(const std::vector<int> &mvalues) {
        std::string text = record::frameHeader() + "\n";
        for (int m : mvalues) {
            const auto v = static_cast<std::uint16_t>(m);
            record::appendFrameLine(text, "2026-12-07T13:05:01.123",
                                    {100, 200, v, 500, 100, 1, 2, 600, 600, 100, v, v, 0});
        }
        QFile file(path("replay.csv"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
        return file.fileName();
    }

    // The monitor on `port`, publishing as "line" unless `arguments` say otherwise.
    void startMonitor(const QString &port, const QStringList &arguments, rlim_t fileSizeLimit = 0) {
        if (fileSizeLimit) {
            // Every file full after `fileSizeLimit` bytes: write() fails with EFBIG.
            monitor.setChildProcessModifier([fileSizeLimit] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &small);
            });
        }
        monitor.start(QStringLiteral(VEXA_APP_DIR "/vexa-tb-ctl"),
                      QStringList{QStringLiteral("--port"), port, QStringLiteral("monitor")} +
                          arguments);
        ASSERT_TRUE(monitor.waitForStarted(5000));
    }
    QStringList publishing(const QStringList &more = {}) const {
        return QStringList{QStringLiteral("--publish"), url(), QStringLiteral("--name"),
                           QLatin1String(NAME)} +
               more;
    }
    Outcome finish(int signal = 0) {
        if (signal)
            ::kill(static_cast<pid_t>(monitor.processId()), signal);
        EXPECT_TRUE(monitor.waitForFinished(15000));
        Outcome end;
        end.exitCode = monitor.exitStatus() == QProcess::NormalExit ? monitor.exitCode() : -1;
        end.err = monitor.readAllStandardError().toStdString();
        return end;
    }
    // Waits until `file` holds more than `n` lines.
    bool linesIn(const QString &file, std::size_t n, int ms = 8000) {
        return waitUntil([&] { return readLines(file).lines.size() > n; }, ms);
    }

    MosquittoBroker broker;
    QTemporaryDir dir;
    QProcess monitor;
    std::vector<std::unique_ptr<QProcess>> sims;
};

// ---- frames and what a subscriber sees ------------------------------------------

TEST_F(Monitor, EveryFrameReachesTheBrokerWithTheCsvLinesValuesAndItsCount) {
    for (const int every : {1, 3}) {
        SCOPED_TRACE(every);
        Heard heard(broker.uri());
        ASSERT_TRUE(heard.connect());
        startSim();
        const QString csv = fresh("frames.csv");
        startMonitor(link(), publishing({QStringLiteral("--csv"), csv,
                                         QStringLiteral("--frame-every"), QString::number(every)}));
        ASSERT_TRUE(linesIn(csv, 20));
        const Outcome end = finish(SIGTERM);
        EXPECT_EQ(end.exitCode, 0) << end.err;
        heard.drain();
        const std::vector<std::string> lines = readLines(csv).lines;
        const std::vector<Received> frames = heard.on("frame");
        ASSERT_EQ(frames.size(), (lines.size() - 1 + every - 1) / every);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QJsonObject frame = json(frames[i].payload);
            const int seq = frame.value("seq").toInt();
            ASSERT_EQ(seq, static_cast<int>(i) * every + 1) << frames[i].payload;
            const std::vector<std::string> cells = split(lines[static_cast<std::size_t>(seq)]);
            EXPECT_EQ(frame.value("time").toString().left(23).toStdString(), cells[0]);
            for (std::size_t w = 0; w < record::FRAME_COLUMNS.size(); ++w)
                EXPECT_EQ(std::to_string(frame.value(record::FRAME_COLUMNS[w]).toInt(-1)),
                          cells[w + 1])
                    << record::FRAME_COLUMNS[w] << " of frame " << seq;
        }
        endSim(*sims.back());
        sims.clear();
    }
}

// A broker that hangs (SIGSTOP: its connections stay open) loses no event:
// the broker hands on every line of the event log, each id once at least.
TEST_F(Monitor, AHungBrokerPassesOnEveryEventOfTheEventLogAfterwards) {
    std::vector<int> mvalues;
    for (int i = 0; i < 16; ++i)
        mvalues.push_back(i < 8 ? 500 : 700); // an excursion and its end every 16 frames
    startSim({QStringLiteral("--replay"), replayOf(mvalues)});
    Heard heard(broker.uri(), "event");
    ASSERT_TRUE(heard.connect());
    const QString events = fresh("events.csv");
    startMonitor(link(), publishing({QStringLiteral("--events"), events}));
    ASSERT_TRUE(linesIn(events, 3));
    broker.pause();
    std::this_thread::sleep_for(std::chrono::seconds(9));
    broker.resume();
    ASSERT_TRUE(heard.until([&] { return heard.on("event").size() > 12; }, 10000));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Outcome end = finish(SIGTERM);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_NE(end.err.find("connection lost: the broker stopped answering"), std::string::npos)
        << end.err;
    heard.drain(1500);

    std::set<std::pair<std::string, std::string>> logged, published;
    const std::vector<std::string> lines = readLines(events).lines;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = split(lines[i]);
        logged.insert({cells[0], cells[1]});
    }
    std::set<std::string> ids;
    for (const Received &r : heard.on("event")) {
        const QJsonObject e = json(r.payload);
        ids.insert(e.value("id").toString().toStdString());
        published.insert(
            {e.value("time").toString().toStdString(), e.value("kind").toString().toStdString()});
    }
    EXPECT_GT(logged.size(), 20u) << "the hang took too few events to tell";
    EXPECT_EQ(published, logged);
    EXPECT_EQ(ids.size(), lines.size() - 1);
}

// The tool's own `info` and `read` on the same sensor say what info must carry.
TEST_F(Monitor, ASubscriberThatComesLaterSeesTheRetainedStatusAndInfo) {
    startSim();
    QProcess tool;
    tool.start(QStringLiteral(VEXA_APP_DIR "/vexa-tb-ctl"),
               {QStringLiteral("--port"), link(), QStringLiteral("info")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    const QStringList said = QString::fromUtf8(tool.readAllStandardOutput()).split('\n');
    tool.start(QStringLiteral(VEXA_APP_DIR "/vexa-tb-ctl"),
               {QStringLiteral("--port"), link(), QStringLiteral("read")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    const QStringList set =
        QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(set.size(), 16);

    const QString csv = fresh("frames.csv");
    startMonitor(link(), publishing({QStringLiteral("--csv"), csv}));
    ASSERT_TRUE(linesIn(csv, 3));
    Heard lateStatus(broker.uri(), "status"), lateInfo(broker.uri(), "info");
    ASSERT_TRUE(lateStatus.connect() && lateInfo.connect());
    lateStatus.drain();
    lateInfo.drain();
    const std::vector<Received> status = lateStatus.on("status"), info = lateInfo.on("info");
    ASSERT_EQ(status.size(), 1u);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(status[0].retained && info[0].retained);
    EXPECT_EQ(json(status[0].payload).value("state").toString(), "online") << status[0].payload;
    EXPECT_EQ(json(status[0].payload).value("port").toString(), link());
    const QJsonObject i = json(info[0].payload);
    EXPECT_EQ(QStringLiteral("firmware: ") + i.value("firmware").toString(), said[0]);
    EXPECT_EQ(QStringLiteral("ccd: ") + i.value("ccd").toString(), said[1]);
    EXPECT_TRUE(said[1].contains(QStringLiteral(" %1 pixel").arg(i.value("pixels").toInt())));
    const QJsonObject parameters = i.value("parameters").toObject();
    EXPECT_EQ(parameters.size(), 16);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(parameters.value(parameterTable[w].name).toInt(-1), set[w].trimmed().toInt())
            << parameterTable[w].name;
}

// ---- the end: a stop asked for, and a killed monitor ----------------------------

TEST_F(Monitor, SigtermAndSigintLeaveOfflineAndWholeFiles) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // An excursion every other frame: the event log is being written.
        startSim({QStringLiteral("--replay"), replayOf({500, 700})});
        Heard heard(broker.uri());
        ASSERT_TRUE(heard.connect());
        const QString csv = fresh("frames.csv"), events = fresh("events.csv");
        startMonitor(
            link(), publishing({QStringLiteral("--csv"), csv, QStringLiteral("--events"), events}));
        ASSERT_TRUE(linesIn(events, 4));
        const Outcome end = finish(signal);
        EXPECT_EQ(end.exitCode, 0) << end.err;
        ASSERT_TRUE(heard.until([&] { return heard.saw("status", "state", "offline"); }));
        const std::vector<Received> status = heard.on("status");
        EXPECT_EQ(json(status.back().payload).value("program").toString().left(12), "vexa-tb-ctl ")
            << "the last will, not the stop's offline";
        for (const QString &file : {csv, events}) {
            const Lines written = readLines(file);
            EXPECT_TRUE(written.whole) << file.toStdString();
            for (const std::string &line : written.lines)
                EXPECT_EQ(split(line).size(), file == csv ? 14u : 7u) << line;
        }
        endSim(*sims.back());
        sims.clear();
    }
}

TEST_F(Monitor, AKilledMonitorLeavesItsLastWillOnStatus) {
    startSim();
    Heard heard(broker.uri());
    ASSERT_TRUE(heard.connect());
    startMonitor(link(), publishing());
    ASSERT_TRUE(heard.until([&] { return heard.saw("status", "state", "online"); }));
    finish(SIGKILL);
    ASSERT_TRUE(heard.until([&] { return heard.on("status").size() > 1; })) << "no last will";
    const std::string instance = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                             heard.on("status").front().payload))
                                     .object()
                                     .value("instance")
                                     .toString()
                                     .toStdString();
    EXPECT_EQ(heard.on("status").back().payload,
              R"({"instance":")" + instance + R"(","state":"offline"})");
}

// Each change of the broker's state once on stderr, twice over, with the
// retries as quick the second time; the exit summary says what was lost.
TEST_F(Monitor, EveryChangeOfTheBrokersStateIsSaidOnceAndSummedUpAtTheEnd) {
    startSim();
    startMonitor(link(), publishing());
    std::string err;
    const auto saidTimes = [&](const std::string &text) {
        monitor.waitForReadyRead(50);
        err += monitor.readAllStandardError().toStdString();
        std::size_t n = 0;
        for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            ++n;
        return n;
    };
    const std::string at = "vexa-tb-ctl: " + broker.url() + ": ";
    const std::string connected = at + "broker connected\n",
                      closed = at + "connection lost: the broker closed the connection\n",
                      refused = at + "broker unreachable: connection refused\n";
    ASSERT_TRUE(waitUntil([&] { return saidTimes(connected) == 1; }, 5000)) << err;
    for (std::size_t outage = 1; outage <= 2; ++outage) {
        broker.stop();
        EXPECT_TRUE(waitUntil([&] { return saidTimes(refused) == outage; }, 5000))
            << "outage " << outage << ": " << err;
        std::this_thread::sleep_for(std::chrono::seconds(outage == 1 ? 12 : 1));
        ASSERT_TRUE(broker.start());
        // A long first outage grew the retries to ten seconds; a connection
        // brings them back to one.
        EXPECT_TRUE(
            waitUntil([&] { return saidTimes(connected) == outage + 1; }, outage == 1 ? 11000 : 4000))
            << "outage " << outage << ": " << err;
        EXPECT_EQ(saidTimes(closed), outage) << err;
        EXPECT_EQ(saidTimes(refused), outage) << "the retries said it again: " << err;
    }
    const Outcome end = finish(SIGTERM);
    EXPECT_EQ(end.exitCode, 0);
    const QRegularExpression summary(QStringLiteral(
        "vexa-tb-ctl: broker: ([1-9][0-9]*) frames dropped, every event delivered; last "
        "problem: broker unreachable: connection refused\n"));
    EXPECT_TRUE(summary.match(QString::fromStdString(err + end.err)).hasMatch()) << err << end.err;
}

// Events a hung broker never acknowledged are counted when the monitor ends.
TEST_F(Monitor, TheExitSummaryCountsTheEventsAHungBrokerLeftUnacknowledged) {
    startSim({QStringLiteral("--replay"), replayOf({500, 700})}); // an event a frame
    const QString events = fresh("events.csv");
    startMonitor(link(), publishing({QStringLiteral("--events"), events}));
    ASSERT_TRUE(linesIn(events, 2));
    broker.pause();
    const std::size_t before = readLines(events).lines.size();
    ASSERT_TRUE(linesIn(events, before + 3)) << "no events while the broker hangs";
    const Outcome end = finish(SIGTERM);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    const QRegularExpression summary(QStringLiteral(
        "vexa-tb-ctl: broker: [1-9][0-9]* frames dropped, [1-9][0-9]* events not acknowledged at the "
        "end\n"));
    EXPECT_TRUE(summary.match(QString::fromStdString(end.err)).hasMatch()) << end.err;
}

// ---- refused before anything is sent --------------------------------------------

constexpr const char *LONG_NAME = "n123456789n123456789n123456789n123456789n123456789"
                                  "n123456789n123456789n123456789n123456789n123456789x";

struct RefusalCase {
    const char *name;
    std::vector<const char *> arguments; // URL stands for the broker's address
    const char *message;
};

void PrintTo(const RefusalCase &c, std::ostream *out) {
    *out << c.name;
}

class Refusal : public Monitor, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, EndsWithExitCode2BeforeTheSensorOrTheBrokerHearsAnything) {
    using Made = std::tuple<const char *, QByteArray, QFileDevice::Permissions>;
    for (const auto &[file, content, mode] :
         {Made{"open.password", QByteArray("secret\n"), QFile::ReadOwner | QFile::ReadOther},
          Made{"nul.password", QByteArray("sec\0ret\n", 8), QFile::ReadOwner}}) {
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        ASSERT_TRUE(f.setPermissions(mode));
    }
    sim::ScriptedSensor sensor;
    Heard heard(broker.uri());
    ASSERT_TRUE(heard.connect());
    QStringList arguments;
    for (const char *a : GetParam().arguments) {
        QString argument = QString::fromLatin1(a);
        argument.replace(QLatin1String("URL"), url().mid(7)); // after mqtt://
        arguments << argument.replace(QLatin1String("DIR"), dir.path());
    }
    startMonitor(QString::fromStdString(sensor.slavePath()), arguments);
    const Outcome end = finish();
    EXPECT_EQ(end.exitCode, 2);
    EXPECT_NE(end.err.find(GetParam().message), std::string::npos) << end.err;
    heard.drain(300);
    EXPECT_EQ(heard.count(), 0u);
    EXPECT_TRUE(sensor.receivedBytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{"NotMqtt", {"--publish", "http://URL"}, "--publish http://"},
        RefusalCase{"PasswordInTheUrl", {"--publish", "mqtt://plant:secret@URL"}, "password file"},
        RefusalCase{"BadName", {"--publish", "mqtt://URL", "--name", "line/3"}, "--name line/3"},
        RefusalCase{"MissingPasswordFile",
                    {"--publish", "mqtt://plant@URL", "--password-file", "DIR/none"},
                    "No such file or directory"},
        RefusalCase{"FrameEveryZero",
                    {"--publish", "mqtt://URL", "--frame-every", "0"},
                    "--frame-every takes a number from 1"},
        RefusalCase{"NegativeOnDelay",
                    {"--publish", "mqtt://URL", "--on-delay", "-1"},
                    "--on-delay takes a number from 0"},
        RefusalCase{"HysteresisNotANumber",
                    {"--publish", "mqtt://URL", "--hysteresis", "x"},
                    "--hysteresis takes a number from 0"},
        RefusalCase{"EventLogInNoFolder",
                    {"--publish", "mqtt://URL", "--events", "DIR/none/events.csv"},
                    "none/events.csv: No such file or directory"},
        RefusalCase{"NameTooLong",
                    {"--publish", "mqtt://URL", "--name", LONG_NAME},
                    "the sensor's name is longer than 100 characters (101)"},
        RefusalCase{"CaFileWithoutTls",
                    {"--publish", "mqtt://URL", "--cafile", "DIR/open.password"},
                    "a CA file vouches for an mqtts:// broker only"},
        RefusalCase{"PasswordFileOthersMayRead",
                    {"--publish", "mqtt://plant@URL", "--password-file", "DIR/open.password"},
                    "open.password is open to others (mode 0404): chmod 600 it"},
        RefusalCase{"NulInThePassword",
                    {"--publish", "mqtt://plant@URL", "--password-file", "DIR/nul.password"},
                    "holds a NUL character in its first line"},
        RefusalCase{"FramesInNoFolder",
                    {"--publish", "mqtt://URL", "--csv", "DIR/none/frames.csv"},
                    "none/frames.csv: No such file or directory"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MonitorCredentials, ABrokerThatRefusesThemEndsTheMonitorWithExitCode1AndItsReason) {
    MosquittoBroker broker("plant", "good");
    ASSERT_TRUE(broker.start());
    QTemporaryDir dir;
    QFile password(dir.filePath(QStringLiteral("password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("wrong\n");
    password.close();
    ASSERT_TRUE(password.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // An open password file, taken as allowed: it is the broker that refuses.
    const QString openPassword = dir.filePath(QStringLiteral("open-password"));
    ASSERT_TRUE(QFile::copy(password.fileName(), openPassword));
    ASSERT_TRUE(QFile::setPermissions(openPassword,
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString plain = QString::fromStdString(broker.url());
    const QString asPlant = plain.left(7) + QStringLiteral("plant@") + plain.mid(7);
    for (const QStringList &how :
         {QStringList{QStringLiteral("--publish"), asPlant, QStringLiteral("--password-file"),
                      password.fileName()},
          QStringList{QStringLiteral("--publish"), asPlant, QStringLiteral("--password-file"),
                      openPassword, QStringLiteral("--allow-open-password-file")},
          QStringList{QStringLiteral("--publish"), plain}}) {
        sim::ScriptedSensor sensor; // silent: the monitor asks it again and again
        QProcess monitor;
        monitor.start(QStringLiteral(VEXA_APP_DIR "/vexa-tb-ctl"),
                      QStringList{QStringLiteral("--port"),
                                  QString::fromStdString(sensor.slavePath()),
                                  QStringLiteral("monitor")} +
                          how);
        ASSERT_TRUE(monitor.waitForFinished(15000)) << how.join(' ').toStdString();
        EXPECT_EQ(monitor.exitCode(), 1) << how.join(' ').toStdString();
        const QByteArray err = monitor.readAllStandardError();
        EXPECT_TRUE(err.contains("the broker refused the credentials: not authorized"))
            << err.constData();
    }
}

// ---- a port or a sensor that goes and comes back -------------------------------

// Firmware "V1", the CCD, the RAM set and frames, at the line's pace.
void scriptSensor(sim::ScriptedSensor &sensor) {
    std::vector<std::uint16_t> firmware(36, 0x4141);
    firmware[0] = 0x0056;
    firmware[1] = 0x0031;
    firmware[2] = 0;
    sensor.script(sim::order::Firmware, sim::wordsToBytes(firmware));
    sensor.script(sim::order::CcdInfo, sim::makeReply(10, {1, 1024, 250}));
    sensor.script(sim::order::ReadRam, sim::makeReply(2, sim::defaultParameters()));
    sensor.script(sim::order::Frame,
                  sim::makeReply(8, {100, 200, 500, 500, 100, 1, 2, 9, 9, 100, 500, 500, 0}));
}

TEST_F(Monitor, APortThatGoesOrASensorThatFallsSilentIsReportedAndTakenBackOnce) {
    struct Case {
        const char *name;
        bool portAtStart;
        std::vector<std::string> kinds, states;
    };
    const std::vector<std::string> portStates{"online", "port lost", "online", "offline"};
    const Case cases[] = {
        {"vanished and re-created", true, {"port lost", "port back"}, portStates},
        {"missing at the start",
         false,
         {"port lost", "port back"},
         {"port lost", "online", "offline"}},
        {"silent and answering again",
         true,
         {"no answer", "answering again"},
         {"online", "no answer", "online", "offline"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool silent = c.kinds[0] == "no answer";
        sim::ScriptedSensor sensor(19200);
        scriptSensor(sensor);
        if (c.portAtStart && !silent)
            startSim();
        Heard heard(broker.uri());
        ASSERT_TRUE(heard.connect());
        const QString events = fresh("events.csv");
        startMonitor(silent ? QString::fromStdString(sensor.slavePath()) : link(),
                     publishing({QStringLiteral("--events"), events}));
        auto state = [&](const char *s) {
            return heard.until([&] {
                const std::vector<std::string> states = heard.changes("status", "state");
                return !states.empty() && states.back() == s;
            });
        };
        if (c.portAtStart) {
            ASSERT_TRUE(state("online"));
            if (silent) {
                sensor.clearScript(sim::order::Frame);
            } else {
                endSim(*sims.back());
                sims.clear();
            }
        }
        ASSERT_TRUE(state(silent ? "no answer" : "port lost"));
        silent ? scriptSensor(sensor) : startSim();
        ASSERT_TRUE(state("online"));
        const Outcome end = finish(SIGTERM);
        EXPECT_EQ(end.exitCode, 0) << end.err;
        heard.drain();
        EXPECT_EQ(heard.changes("status", "state"), c.states);
        std::vector<std::string> kinds, logged;
        for (const Received &r : heard.on("event"))
            kinds.push_back(json(r.payload).value("kind").toString().toStdString());
        EXPECT_EQ(kinds, c.kinds);
        const Lines log = readLines(events);
        for (std::size_t i = 1; i < log.lines.size(); ++i)
            logged.push_back(split(log.lines[i])[1]);
        EXPECT_EQ(logged, c.kinds);
        for (auto &sim : sims)
            endSim(*sim);
        sims.clear();
    }
}

// ---- excursions -----------------------------------------------------------------

// An event expected in each pass of the replay: its kind, the replay line of
// the frame that decides it (-1: the first that lies the on-delay after
// `from`), the excursion's first line and its extreme (0: none).
struct Expected {
    const char *kind;
    int at, from, extreme;
};

struct ExcursionCase {
    const char *name;
    int onDelayMs, hysteresis;
    std::vector<int> mvalues; // each frame's Mvalue, in the band 400..600
    std::vector<Expected> events;
};

void PrintTo(const ExcursionCase &c, std::ostream *out) {
    *out << c.name;
}

class Excursions : public Monitor, public testing::WithParamInterface<ExcursionCase> {};

// The broker and the event log carry the same events, each decided by the
// frame the frame file shows at that time.
TEST_P(Excursions, RaiseAndEndExactlyTheExpectedEvents) {
    const ExcursionCase &c = GetParam();
    const std::size_t length = c.mvalues.size();
    startSim({QStringLiteral("--replay"), replayOf(c.mvalues)});
    Heard heard(broker.uri());
    ASSERT_TRUE(heard.connect());
    const QString csv = fresh("frames.csv"), events = fresh("events.csv");
    startMonitor(link(),
                 publishing({QStringLiteral("--csv"), csv, QStringLiteral("--events"), events,
                             QStringLiteral("--on-delay"), QString::number(c.onDelayMs),
                             QStringLiteral("--hysteresis"), QString::number(c.hysteresis)}));
    ASSERT_TRUE(linesIn(csv, length + 1));
    const Outcome end = finish(SIGTERM);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    heard.drain();

    std::vector<std::string> times; // each frame's, from the frame file
    for (const std::string &line : readLines(csv).lines)
        times.push_back(split(line)[0]);
    times.erase(times.begin());
    const std::vector<Received> published = heard.on("event");
    const Lines log = readLines(events);
    ASSERT_EQ(log.lines.size(), published.size() + 1);
    EXPECT_EQ(log.lines[0], EVENT_HEADER);
    const std::size_t firstPass = c.events.size();
    ASSERT_GE(published.size(), firstPass);
    for (std::size_t i = 0; i < published.size(); ++i) {
        SCOPED_TRACE(published[i].payload);
        const QJsonObject e = json(published[i].payload);
        const Expected &x = c.events[i % firstPass];
        const std::size_t pass = i / firstPass * length;
        ASSERT_LT(pass + static_cast<std::size_t>(x.from), times.size()) << "an event too many";
        EXPECT_EQ(e.value("kind").toString(), x.kind);
        const std::string time = e.value("time").toString().toStdString();
        const auto frame = std::find(times.begin(), times.end(), time.substr(0, 23));
        ASSERT_NE(frame, times.end()) << "no frame at the event's time";
        const auto line = static_cast<std::size_t>(frame - times.begin());
        const qint64 since = msOf(time) - msOf(times[pass + static_cast<std::size_t>(x.from)]);
        if (x.at >= 0) {
            EXPECT_EQ(line, pass + static_cast<std::size_t>(x.at));
        } else {
            EXPECT_GE(since, c.onDelayMs - 1);
            EXPECT_LT(msOf(times[line - 1]) - msOf(times[pass + static_cast<std::size_t>(x.from)]),
                      c.onDelayMs + 1);
        }
        EXPECT_EQ(e.value("Mvalue").toInt(), c.mvalues[line % length]);
        EXPECT_EQ(e.value("lower").toInt(), 400);
        EXPECT_EQ(e.value("upper").toInt(), 600);
        EXPECT_EQ(e.value("extreme").toInt(), x.extreme);
        if (x.extreme)
            EXPECT_NEAR(e.value("duration_ms").toInt(), since, 1);
        else
            EXPECT_FALSE(e.contains("duration_ms"));
        // The event log's line says the same.
        const std::vector<std::string> cells = split(log.lines[i + 1]);
        ASSERT_EQ(cells.size(), 7u);
        EXPECT_EQ(cells[0], time);
        EXPECT_EQ(cells[1], x.kind);
        for (const auto &[cell, key] : {std::pair{2, "Mvalue"},
                                        {3, "lower"},
                                        {4, "upper"},
                                        {5, "duration_ms"},
                                        {6, "extreme"}})
            EXPECT_EQ(cells[static_cast<std::size_t>(cell)],
                      e.contains(QLatin1String(key))
                          ? std::to_string(e.value(QLatin1String(key)).toInt())
                          : "")
                << key;
    }
}

const std::vector<int> kIn(5, 500);

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Excursions,
    testing::Values(
        // Without an on-delay the first frame outside raises; the limits end it.
        ExcursionCase{"OnDelayZero",
                      0,
                      0,
                      join({kIn, {650, 700, 650, 600}, kIn, {390, 350, 400}, kIn}),
                      {{"out of tolerance", 5, 5, 0},
                       {"back in tolerance", 8, 5, 700},
                       {"out of tolerance", 14, 14, 0},
                       {"back in tolerance", 16, 14, 350}}},
        // Inside by 2 or 4 of 5 keeps the excursion; inside by 5 ends it.
        ExcursionCase{"Hysteresis",
                      0,
                      5,
                      join({kIn, {650, 598, 596, 700, 595}, kIn, {380, 404, 350, 405}, kIn}),
                      {{"out of tolerance", 5, 5, 0},
                       {"back in tolerance", 9, 5, 700},
                       {"out of tolerance", 15, 15, 0},
                       {"back in tolerance", 18, 15, 350}}},
        // Two frames outside (some 75 ms) stay unseen; twenty-five are raised
        // at the first frame 400 ms after their start.
        ExcursionCase{"OnDelay",
                      400,
                      0,
                      join({kIn, {650, 700}, kIn, std::vector<int>(25, 640), kIn}),
                      {{"out of tolerance", -1, 12, 0}, {"back in tolerance", 37, 12, 640}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a full event log -----------------------------------------------------------

// RLIMIT_FSIZE lets the header and one and a half event lines into the log;
// the frames go to the broker only, so nothing else fills.
TEST_F(Monitor, AFullEventLogIsReportedAndTheLoopGoesOn) {
    startSim({QStringLiteral("--replay"), replayOf({500, 700})});
    Heard heard(broker.uri());
    ASSERT_TRUE(heard.connect());
    const QString events = fresh("events.csv");
    const std::string line = "2026-12-07T13:05:01.123+01:00,out of tolerance,700,400,600,,\n";
    startMonitor(link(), publishing({QStringLiteral("--events"), events}),
                 EVENT_HEADER.size() + 1 + line.size() * 3 / 2);
    ASSERT_TRUE(heard.until([&] { return heard.on("event").size() >= 10; }));
    const std::size_t frames = heard.on("frame").size();
    ASSERT_TRUE(heard.until([&] { return heard.on("frame").size() >= frames + 10; }))
        << "the loop stopped";
    const Outcome end = finish(SIGTERM);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_NE(end.err.find("an event did not reach the event log: File too large"),
              std::string::npos)
        << end.err;
    const Lines log = readLines(events);
    EXPECT_TRUE(log.whole);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], EVENT_HEADER);
    EXPECT_EQ(split(log.lines[1])[1], "out of tolerance");
}

// A frame file on a full disk fails every frame: the journal hears of it
// once, and the frames go on to the broker.
TEST_F(Monitor, AFullFrameFileIsSaidOnceAndTheLoopGoesOn) {
    startSim({QStringLiteral("--replay"), replayOf({500, 510})});
    Heard heard(broker.uri());
    ASSERT_TRUE(heard.connect());
    const QString frames = fresh("frames.csv");
    startMonitor(link(), publishing({QStringLiteral("--csv"), frames}),
                 record::frameHeader().size() + 1 + 40);
    ASSERT_TRUE(heard.until([&] { return heard.on("frame").size() >= 20; }));
    const Outcome end = finish(SIGTERM);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    std::size_t said = 0;
    for (std::size_t at = end.err.find("cannot write to"); at != std::string::npos;
         at = end.err.find("cannot write to", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << end.err;
    EXPECT_TRUE(readLines(frames).whole);
}

} // namespace
