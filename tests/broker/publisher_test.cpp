// The publisher against a real mosquitto on a loopback port: the target
// checks, what each topic carries, the retained status and info, the last
// will, stop's "offline", a broker that goes away and comes back, and
// refused credentials.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "broker/publisher.h"
#include "params/parameter_table.h"
#include "record/frame_csv.h"
#include "tests/support/mosquitto_broker.h"

using namespace broker;

namespace {

const QRegularExpression
    TIME("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$");

QJsonObject json(const std::string &payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// Everything that arrives until nothing has for `quietMs`.
std::vector<Received> collect(Subscriber &subscriber, int quietMs = 700) {
    std::vector<Received> all;
    Received one;
    while (subscriber.next(one, quietMs))
        all.push_back(one);
    return all;
}

std::vector<Received> on(const std::vector<Received> &all, const std::string &topic) {
    std::vector<Received> some;
    for (const Received &r : all)
        if (r.topic == topic)
            some.push_back(r);
    return some;
}

class BrokerTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(broker.start()) << "mosquitto did not start"; }

    Target target(const std::string &name) const {
        Target t;
        std::string problem;
        EXPECT_TRUE(parseUrl(broker.url(), t.url, problem)) << problem;
        t.name = name;
        t.program = "vexa-tb-ctl 1.41";
        t.port = "/dev/ttyUSB0";
        return t;
    }

    MosquittoBroker broker;
};

stream::Frame frameNumber(int n) {
    stream::Frame frame;
    frame.time = stream::Clock::now();
    for (std::size_t w = 0; w < frame.words.size(); ++w)
        frame.words[w] = static_cast<std::uint16_t>(n * 100 + static_cast<int>(w));
    return frame;
}

} // namespace

TEST(BrokerTarget, AddressNameAndPasswordFileAreCheckedBeforeConnecting) {
    struct UrlCase {
        const char *text;
        bool ok;
        bool tls;
        const char *host;
        int port;
        const char *userOrProblem;
    };
    const UrlCase urls[] = {
        {"mqtt://broker.local", true, false, "broker.local", 1883, ""},
        {"mqtts://plant@10.0.0.5", true, true, "10.0.0.5", 8883, "plant"},
        {"mqtt://[::1]:1884", true, false, "::1", 1884, ""},
        {"http://broker.local", false, false, "", 0, "mqtt:// or mqtts://"},
        {"broker.local:1883", false, false, "", 0, "mqtt:// or mqtts://"},
        {"mqtt://", false, false, "", 0, "no host"},
        {"mqtt://host:99999", false, false, "", 0, "port"},
        {"mqtt://host:abc", false, false, "", 0, "port"},
        {"mqtt://host:0", false, false, "", 0, "bad port"},
        {"mqtt://host:", false, false, "", 0, "bad port"},
        {"mqtt://plant:secret@host", false, false, "", 0, "password file"},
        {"mqtt://plant:@host", false, false, "", 0, "password file"},
        {"mqtt://host/vexa", false, false, "", 0, "more than user, host and port"},
    };
    for (const UrlCase &c : urls) {
        Url url;
        std::string problem;
        ASSERT_EQ(parseUrl(c.text, url, problem), c.ok) << c.text << ": " << problem;
        if (c.ok) {
            EXPECT_EQ(url.tls, c.tls) << c.text;
            EXPECT_EQ(url.host, c.host) << c.text;
            EXPECT_EQ(url.port, c.port) << c.text;
            EXPECT_EQ(url.user, c.userOrProblem) << c.text;
        } else {
            EXPECT_NE(problem.find(c.userOrProblem), std::string::npos)
                << c.text << ": " << problem;
        }
    }

    const std::string longest(NAME_MAX_LENGTH, 'n');
    const std::pair<std::string, std::string> names[] = {
        {"line3pc-ttyUSB0", ""},
        {"a.b_C-9", ""},
        {"", "empty"},
        {"line/3", "not \"/\""},
        {"a+b", "not \"+\""},
        {"a#", "not \"#\""},
        {"line 3", "not a space"},
        {longest, ""},
        {longest + "n", "longer than 100 characters (101)"},
        {std::string(65530, 'n'), "longer than 100 characters (65530)"},
    };
    for (const auto &[name, problem] : names) {
        const std::string said = checkName(name);
        EXPECT_EQ(said.empty(), problem.empty()) << name.substr(0, 120) << ": " << said;
        EXPECT_NE(said.find(problem), std::string::npos) << name << ": " << said;
    }
    std::string host = QSysInfo::machineHostName().toStdString();
    for (char &c : host)
        if (!checkName(std::string(1, c)).empty())
            c = '_';
    EXPECT_EQ(defaultName("/dev/ttyUSB0"), host + "-ttyUSB0");
    EXPECT_EQ(defaultName("/tmp/my port"), host + "-my_port");
    EXPECT_EQ(checkName(defaultName("/dev/pts/5")), "");

    QTemporaryDir dir;
    const struct {
        std::string content;
        mode_t mode;
        bool allowOpen;
        std::string expected; // the password, or the end of the problem
    } files[] = {
        {"secret\nsecond line\n", 0600, false, "secret"},
        {"secret\r\n", 0400, false, "secret"},
        {"secret", 0600, false, "secret"},
        {"", 0600, false, "empty first line"},
        {"\nsecret\n", 0600, false, "empty first line"},
        {std::string("sec\0ret\n", 8), 0600, false, "holds a NUL character in its first line"},
        {"secret\n", 0640, false, "(mode 0640): chmod 600 it, or allow it with --allow-open-password-file"},
        {"secret\n", 0604, false, "(mode 0604): chmod 600 it, or allow it with --allow-open-password-file"},
        {"secret\n", 0620, false, "(mode 0620): chmod 600 it, or allow it with --allow-open-password-file"},
        {"secret\n", 0601, false, "(mode 0601): chmod 600 it, or allow it with --allow-open-password-file"},
        {"secret\n", 0644, true, "secret"},
        {std::string(4096, 'x') + "\n", 0600, false, std::string(4096, 'x')},
        {std::string(4097, 'x') + "\n", 0600, false, "has a too long first line"},
    };
    for (const auto &f : files) {
        const std::string path = dir.filePath("password").toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << f.content;
        ASSERT_EQ(chmod(path.c_str(), f.mode), 0);
        std::string password, problem;
        const bool ok = readPasswordFile(path, password, problem, f.allowOpen);
        const std::size_t length = f.expected.size();
        EXPECT_EQ(ok ? password : problem.substr(problem.size() - std::min(length, problem.size())),
                  f.expected)
            << f.content.substr(0, 20) << " mode " << std::oct << f.mode;
    }

    // Parts that do not fit together, refused before anything connects.
    using namespace std::string_literals;
    const struct {
        std::string url, caFile, user, password, problem; // problem "": fits
    } targets[] = {
        {"mqtts://host", "/etc/ssl/ca.pem", "", "", ""},
        {"mqtt://host", "", "plant", "secret", ""},
        {"mqtt://host", "/etc/ssl/ca.pem", "", "", "a CA file vouches for an mqtts:// broker only"},
        {"mqtt://host", "", "pl\0ant"s, "", "the user holds a NUL character"},
        {"mqtt://host", "", "plant", "sec\0ret"s, "the password holds a NUL character"},
    };
    for (const auto &c : targets) {
        Target t;
        std::string why;
        ASSERT_TRUE(parseUrl(c.url, t.url, why)) << why;
        t.caFile = c.caFile;
        t.user = c.user;
        t.password = c.password;
        const std::string said = checkTarget(t);
        EXPECT_EQ(said.substr(0, c.problem.size()), c.problem) << c.url << " " << c.caFile;
        EXPECT_EQ(said.empty(), c.problem.empty()) << said;
    }
    Url withNul;
    std::string nulProblem;
    EXPECT_FALSE(parseUrl("mqtt://pl%00ant@host", withNul, nulProblem));
    EXPECT_NE(nulProblem.find("NUL character in the user"), std::string::npos) << nulProblem;
    std::string password, problem;
    EXPECT_FALSE(readPasswordFile(dir.filePath("none").toStdString(), password, problem));
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
    EXPECT_FALSE(readPasswordFile(dir.path().toStdString(), password, problem));
    EXPECT_NE(problem.find("not a plain file"), std::string::npos) << problem;
}

TEST_F(BrokerTest, EveryFrameArrivesWithItsValuesAndACountThatShowsWhatWasThinned) {
    struct Case {
        int frameEvery;
        bool video;
        std::vector<int> seqs;
    };
    const Case cases[] = {{1, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {3, false, {1, 4, 7}}};
    for (const Case &c : cases) {
        const std::string name = "frames-" + std::to_string(c.frameEvery);
        Subscriber subscriber(broker.uri(), "vexa-tb/" + name + "/#");
        ASSERT_TRUE(subscriber.connect());
        Target t = target(name);
        t.frameEvery = c.frameEvery;
        t.video = c.video;
        Publisher publisher(t);
        ASSERT_EQ(publisher.start(), "");
        ASSERT_TRUE(waitUntil([&] { return publisher.connected(); }));
        EXPECT_EQ(publisher.state(), "broker: connected");

        for (int n = 1; n <= 9; ++n)
            publisher.frame(frameNumber(n));
        stream::VideoPass pass;
        for (int i = 0; i < VIDEO_PASS_SAMPLES; ++i) {
            pass.x[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(4 * i);
            pass.y[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(1023 - i);
        }
        publisher.video(pass);

        const std::vector<Received> all = collect(subscriber);
        const std::vector<Received> frames = on(all, "vexa-tb/" + name + "/frame");
        ASSERT_EQ(frames.size(), c.seqs.size()) << name;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QJsonObject got = json(frames[i].payload);
            const int seq = c.seqs[i];
            EXPECT_EQ(got.value("seq").toInt(), seq) << frames[i].payload;
            EXPECT_TRUE(TIME.match(got.value("time").toString()).hasMatch()) << frames[i].payload;
            EXPECT_EQ(got.size(), static_cast<int>(record::FRAME_COLUMNS.size()) + 2);
            for (std::size_t w = 0; w < record::FRAME_COLUMNS.size(); ++w)
                EXPECT_EQ(got.value(record::FRAME_COLUMNS[w]).toInt(-1),
                          seq * 100 + static_cast<int>(w))
                    << record::FRAME_COLUMNS[w] << " in " << frames[i].payload;
            EXPECT_FALSE(frames[i].retained);
            // The fields in the recording's column order, after seq and time.
            std::size_t at = 0;
            std::vector<std::string> keys{"seq", "time"};
            keys.insert(keys.end(), record::FRAME_COLUMNS.begin(), record::FRAME_COLUMNS.end());
            for (const std::string &key : keys) {
                at = frames[i].payload.find('"' + key + "\":", at);
                ASSERT_NE(at, std::string::npos) << key << " out of order in " << frames[i].payload;
            }
        }
        const std::vector<Received> videos = on(all, "vexa-tb/" + name + "/video");
        ASSERT_EQ(videos.size(), c.video ? 1u : 0u) << name;
        if (c.video) {
            const QJsonObject got = json(videos[0].payload);
            const QJsonArray x = got.value("x").toArray(), y = got.value("y").toArray();
            ASSERT_EQ(x.size(), VIDEO_PASS_SAMPLES);
            ASSERT_EQ(y.size(), VIDEO_PASS_SAMPLES);
            for (int i = 0; i < VIDEO_PASS_SAMPLES; ++i) {
                EXPECT_EQ(x[i].toInt(), 4 * i);
                EXPECT_EQ(y[i].toInt(), 1023 - i);
            }
        }
        EXPECT_EQ(publisher.dropped(), 0);
    }
}

TEST_F(BrokerTest, ALateSubscriberSeesTheRetainedStatusAndInfo) {
    Subscriber early(broker.uri(), "vexa-tb/late/#");
    ASSERT_TRUE(early.connect());
    Publisher publisher(target("late"));
    SensorInfo sensor{"V-EXA-TB sim firmware 1.0", "CCD-SENSOR: 1024 pixel", 1024, {}};
    for (std::size_t w = 0; w < sensor.parameters.size(); ++w)
        sensor.parameters[w] = static_cast<unsigned short>(1000 + w);
    publisher.info(sensor); // before the connection: goes out on it
    ASSERT_EQ(publisher.start(), "");
    ASSERT_TRUE(waitUntil([&] { return publisher.connected(); }));
    publisher.status(State::NoAnswer);
    Received seen;
    ASSERT_TRUE(early.nextOn("vexa-tb/late/info", seen));
    ASSERT_TRUE(early.nextOn("vexa-tb/late/status", seen));

    Subscriber late(broker.uri(), "vexa-tb/late/#");
    ASSERT_TRUE(late.connect());
    const std::vector<Received> all = collect(late);
    const std::vector<Received> status = on(all, "vexa-tb/late/status");
    const std::vector<Received> info = on(all, "vexa-tb/late/info");
    ASSERT_EQ(status.size(), 1u);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(status[0].retained);
    EXPECT_TRUE(info[0].retained);

    const QJsonObject s = json(status[0].payload);
    EXPECT_EQ(s.value("state").toString(), "no answer") << status[0].payload;
    EXPECT_EQ(s.value("port").toString(), "/dev/ttyUSB0");
    EXPECT_EQ(s.value("program").toString(), "vexa-tb-ctl 1.41");
    EXPECT_EQ(s.value("dropped").toInt(-1), 0);
    EXPECT_TRUE(TIME.match(s.value("time").toString()).hasMatch()) << status[0].payload;

    const QJsonObject i = json(info[0].payload);
    EXPECT_EQ(i.value("firmware").toString().toStdString(), sensor.firmware);
    EXPECT_EQ(i.value("ccd").toString().toStdString(), sensor.ccd);
    EXPECT_EQ(i.value("pixels").toInt(), 1024);
    EXPECT_TRUE(TIME.match(i.value("time").toString()).hasMatch()) << info[0].payload;
    const QJsonObject parameters = i.value("parameters").toObject();
    EXPECT_EQ(parameters.size(), 16);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(parameters.value(parameterTable[w].name).toInt(-1), 1000 + w)
            << parameterTable[w].name;
}

TEST_F(BrokerTest, AKilledPublisherLeavesItsLastWillOnStatus) {
    Subscriber subscriber(broker.uri(), "vexa-tb/killed/status");
    ASSERT_TRUE(subscriber.connect());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        execl(VEXA_PUBLISH_UNTIL_KILLED, VEXA_PUBLISH_UNTIL_KILLED, broker.url().c_str(), "killed",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char said[16] = {};
    EXPECT_GT(read(out[0], said, sizeof said - 1), 0);
    close(out[0]);
    EXPECT_STREQ(said, "connected\n");
    Received got;
    ASSERT_TRUE(subscriber.next(got));
    EXPECT_EQ(json(got.payload).value("state").toString(), "online") << got.payload;
    const std::string instance = json(got.payload).value("instance").toString().toStdString();
    EXPECT_EQ(instance.size(), 16u) << got.payload;

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(subscriber.next(got)) << "no last will";
    EXPECT_EQ(got.payload, R"({"instance":")" + instance + R"(","state":"offline"})");
}

TEST_F(BrokerTest, StopLeavesStatusOfflineWithinTwoSeconds) {
    Subscriber subscriber(broker.uri(), "vexa-tb/stopped/status");
    ASSERT_TRUE(subscriber.connect());
    Publisher publisher(target("stopped"));
    ASSERT_EQ(publisher.start(), "");
    ASSERT_TRUE(waitUntil([&] { return publisher.connected(); }));
    publisher.status(State::Online);
    Received got;
    ASSERT_TRUE(subscriber.next(got));

    const auto begin = std::chrono::steady_clock::now();
    publisher.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2500));
    ASSERT_TRUE(subscriber.next(got));
    const QJsonObject s = json(got.payload);
    EXPECT_EQ(s.value("state").toString(), "offline") << got.payload;
    EXPECT_EQ(s.value("program").toString(), "vexa-tb-ctl 1.41") << "not the last will";
    publisher.frame(frameNumber(1)); // after stop: nothing, and no crash
    EXPECT_FALSE(subscriber.next(got, 300)) << got.payload;
}

TEST_F(BrokerTest, AfterTheBrokerComesBackTheStatusCountsTheDroppedFramesAndEventsFollowInOrder) {
    Subscriber subscriber(broker.uri(), "vexa-tb/again/#", true);
    ASSERT_TRUE(subscriber.connect());
    Publisher publisher(target("again"));
    ASSERT_EQ(publisher.start(), "");
    ASSERT_TRUE(waitUntil([&] { return publisher.connected(); }));
    publisher.status(State::Online);
    // Frames that an acknowledged summary vouched for are not dropped when
    // the connection goes: the second summary that names the third frame
    // goes out after the first one's acknowledgement came.
    for (int n = 1; n <= 3; ++n)
        publisher.frame(frameNumber(n));
    Received summary;
    int vouching = 0;
    while (vouching < 2 && subscriber.nextOn("vexa-tb/again/summary", summary, 2500))
        vouching += json(summary.payload).value("seq").toInt() == 3;
    ASSERT_EQ(vouching, 2) << "no two summaries naming the third frame within 2.5 s each";

    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !publisher.connected(); }));
    for (int n = 1; n <= 5; ++n)
        publisher.frame(frameNumber(n));
    for (int m = 1; m <= 3; ++m)
        publisher.event(
            {stream::Clock::now(), limits::EventKind::OutOfTolerance, m, 10, 20, {}, {}});
    publisher.event(
        {stream::Clock::now(), limits::EventKind::BackInTolerance, 15, 10, 20, 1250, 3});
    publisher.status(State::NoAnswer);
    EXPECT_EQ(publisher.dropped(), 5);
    EXPECT_EQ(publisher.state(), "broker: reconnecting, 5 frames dropped");

    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(waitUntil([&] { return publisher.connected(); }, 15000)) << publisher.state();
    ASSERT_TRUE(subscriber.connect());
    const std::vector<Received> all = collect(subscriber);
    const std::vector<Received> events = on(all, "vexa-tb/again/event");
    ASSERT_EQ(events.size(), 4u);
    for (int m = 1; m <= 3; ++m) {
        const QJsonObject e = json(events[static_cast<std::size_t>(m - 1)].payload);
        EXPECT_EQ(e.value("kind").toString(), "out of tolerance");
        EXPECT_EQ(e.value("Mvalue").toInt(), m) << "events out of order";
        EXPECT_EQ(e.value("lower").toInt(), 10);
        EXPECT_EQ(e.value("upper").toInt(), 20);
        EXPECT_FALSE(e.contains("duration_ms"));
    }
    const QJsonObject back = json(events[3].payload);
    EXPECT_EQ(back.value("kind").toString(), "back in tolerance");
    EXPECT_EQ(back.value("duration_ms").toInt(), 1250);
    EXPECT_EQ(back.value("extreme").toInt(), 3);
    EXPECT_TRUE(TIME.match(back.value("time").toString()).hasMatch()) << events[3].payload;

    const std::vector<Received> status = on(all, "vexa-tb/again/status");
    ASSERT_FALSE(status.empty());
    const QJsonObject s = json(status.back().payload);
    EXPECT_EQ(s.value("state").toString(), "no answer") << status.back().payload;
    EXPECT_EQ(s.value("dropped").toInt(), 5) << status.back().payload;
}

TEST(BrokerCredentials, ABrokerThatRefusesTheCredentialsIsFatalWithItsReason) {
    struct Case {
        const char *user, *password, *reason; // reason "": connects
    };
    const Case cases[] = {
        {"plant", "good", ""},
        // mosquitto answers an MQTT 3.1.1 client's wrong password with return
        // code 5, as it does a client without a user.
        {"plant", "wrong", "not authorized"},
        {"", "", "not authorized"},
    };
    MosquittoBroker broker("plant", "good");
    ASSERT_TRUE(broker.start());
    for (const Case &c : cases) {
        Target t;
        std::string problem;
        ASSERT_TRUE(parseUrl(broker.url(), t.url, problem));
        t.name = "credentials";
        t.user = c.user;
        t.password = c.password;
        Publisher publisher(t);
        std::atomic<bool> told{false};
        std::string toldReason;
        publisher.onRefused([&](const std::string &reason) {
            toldReason = reason;
            told = true;
        });
        ASSERT_EQ(publisher.start(), "");
        ASSERT_TRUE(waitUntil([&] { return publisher.connected() || publisher.refused(); }))
            << c.user << "/" << c.password << ": " << publisher.state();
        EXPECT_EQ(publisher.refusal(), c.reason) << c.user << "/" << c.password;
        if (*c.reason) {
            ASSERT_TRUE(waitUntil([&] { return told.load(); }));
            EXPECT_EQ(toldReason, c.reason);
            EXPECT_EQ(publisher.state(), std::string("broker: refused, ") + c.reason);
        }
    }
}

// mqtts://: the broker's certificate is checked against --cafile. A
// certificate authority made here signs the broker's certificate for
// 127.0.0.1; another one, unrelated, must not do.
TEST(BrokerTls, AnMqttsBrokerIsTrustedThroughTheGivenCaFileOnly) {
    MosquittoBroker broker;
    const std::string dir = broker.folder();
    ASSERT_TRUE(makeTestCertificates(dir));
    broker.configure("cafile " + dir + "/ca.pem\ncertfile " + dir + "/server.pem\nkeyfile " + dir +
                     "/server.key\n");
    ASSERT_TRUE(broker.start());

    const struct {
        const char *caFile;
        bool connects;
    } cases[] = {{"ca.pem", true}, {"other.pem", false}};
    for (const auto &c : cases) {
        Target t;
        std::string problem;
        ASSERT_TRUE(parseUrl("mqtts://127.0.0.1:" + std::to_string(broker.port()), t.url, problem))
            << problem;
        t.name = "tls-test";
        t.caFile = dir + "/" + c.caFile;
        Publisher publisher(t);
        ASSERT_EQ(publisher.start(), "");
        EXPECT_EQ(waitUntil([&] { return publisher.connected(); }, c.connects ? 5000 : 2500),
                  c.connects)
            << c.caFile;
    }
}
