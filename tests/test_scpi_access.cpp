#include "remote/AccessToken.h"
#include "remote/AllowedNetworks.h"
#include "support/RemoteBench.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QByteArray Token = "s3cret pass";

RemoteBench WithToken() {
    return RemoteBench({}, AccessToken(Token));
}

} // namespace

// Who the SCPI server lets in: the allowed networks against a client's address, the token and
// the session's gate before it.
class TestScpiAccess : public QObject {
    Q_OBJECT
private slots:
    void readsNetworks_data() {
        QTest::addColumn<QString>("text");
        // As the network is described; empty when the text is refused.
        QTest::addColumn<QString>("network");
        QTest::newRow("IPv4 network") << "192.0.2.0/24"
                                      << "192.0.2.0/24";
        QTest::newRow("host bits cleared") << "192.0.2.77/24"
                                           << "192.0.2.0/24";
        QTest::newRow("one IPv4 host") << " 198.51.100.7 "
                                       << "198.51.100.7/32";
        QTest::newRow("every IPv4 client") << "0.0.0.0/0"
                                           << "0.0.0.0/0";
        QTest::newRow("IPv6 network") << "2001:DB8::/32"
                                      << "2001:db8::/32";
        QTest::newRow("one IPv6 host") << "2001:db8::1"
                                       << "2001:db8::1/128";
        QTest::newRow("every IPv6 client") << "::/0"
                                           << "::/0";
        QTest::newRow("IPv4-mapped network") << "::ffff:192.0.2.0/120"
                                             << "192.0.2.0/24";
        QTest::newRow("short IPv4") << "10.1"
                                    << "";
        QTest::newRow("number alone") << "10"
                                      << "";
        QTest::newRow("octet too large") << "256.1.1.1"
                                         << "";
        QTest::newRow("IPv4 prefix too long") << "192.0.2.0/33"
                                              << "";
        QTest::newRow("IPv6 prefix too long") << "2001:db8::/129"
                                              << "";
        QTest::newRow("no prefix after slash") << "192.0.2.0/"
                                               << "";
        QTest::newRow("signed prefix") << "192.0.2.0/+8"
                                       << "";
        QTest::newRow("netmask") << "192.0.2.0/255.255.255.0"
                                 << "";
        QTest::newRow("two prefixes") << "192.0.2.0/24/8"
                                      << "";
        QTest::newRow("interface scope") << "fe80::1%eth0"
                                         << "";
        QTest::newRow("host name") << "meter.example"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void readsNetworks() {
        QFETCH(QString, text);
        QFETCH(QString, network);
        const std::optional<AllowedNetworks::Network> read = AllowedNetworks::ParseNetwork(text);
        QCOMPARE(read ? AllowedNetworks::Describe(*read) : QString(), network);
    }

    void matchesClients_data() {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QString>("peer");
        // The address the client reached.
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("admitted");
        // The client reached this machine at 203.0.113.1 unless the row says otherwise.
        const auto row = [](const char* name, const char* allowed, const char* peer, bool admitted,
                            const char* local = "203.0.113.1") {
            QTest::newRow(name) << QString::fromLatin1(allowed) << QString::fromLatin1(peer)
                                << QString::fromLatin1(local) << admitted;
        };
        row("inside", "192.0.2.0/24", "192.0.2.200", true);
        row("outside", "192.0.2.0/24", "192.0.3.1", false);
        row("mapped peer inside", "192.0.2.0/24", "::ffff:192.0.2.9", true);
        row("mapped peer outside", "192.0.2.0/24", "::ffff:198.51.100.1", false);
        row("mapped network", "::ffff:192.0.2.0/120", "192.0.2.9", true);
        row("IPv6 inside", "2001:db8::/32", "2001:db8:1::5", true);
        row("IPv6 outside", "2001:db8::/32", "2001:db9::1", false);
        row("IPv4 client, IPv6 network", "::/0", "::ffff:192.0.2.1", false);
        row("one host", "198.51.100.7", "198.51.100.7", true);
        row("its neighbour", "198.51.100.7", "198.51.100.8", false);
        row("second of several", "10.0.0.0/8, 192.0.2.0/24", "192.0.2.1", true);
        row("none given", "", "192.0.2.1", false);
        row("loopback", "", "127.0.0.1", true);
        row("all of 127/8", "", "127.3.4.5", true);
        row("IPv6 loopback", "", "::1", true);
        row("mapped loopback", "192.0.2.0/24", "::ffff:127.0.0.1", true);
        row("no address", "0.0.0.0/0,::/0", "", false);
        row("from the address it reached", "", "203.0.113.1", true);
        row("mapped, from the address it reached", "", "::ffff:203.0.113.1", true);
        row("IPv6, from the address it reached", "", "2001:db8::1", true, "2001:db8::1");
        row("no address on either end", "", "", false, "");
    }
    void matchesClients() {
        QFETCH(QString, allowed);
        QFETCH(QString, peer);
        QFETCH(QString, local);
        QFETCH(bool, admitted);
        AllowedNetworks networks;
        QString error;
        QVERIFY(allowed.isEmpty() || networks.Add(allowed, error));
        QCOMPARE(networks.Allows(QHostAddress(peer), QHostAddress(local)), admitted);
    }

    void oneBadNetworkAddsNone() {
        AllowedNetworks networks;
        QString error;
        QVERIFY(!networks.Add(QStringLiteral("10.0.0.0/8,nowhere"), error));
        QVERIFY2(error.contains(QStringLiteral("\"nowhere\"")), qPrintable(error));
        QVERIFY(networks.IsEmpty());
        QVERIFY(!networks.Allows(QHostAddress(QStringLiteral("10.1.2.3")), QHostAddress()));
    }

    void comparesTokens_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("matches");
        QTest::newRow("the token") << Token << true;
        QTest::newRow("cut short") << Token.chopped(1) << false;
        QTest::newRow("one more character") << Token + "s" << false;
        QTest::newRow("other case") << Token.toUpper() << false;
        QTest::newRow("last character differs") << Token.chopped(1) + "t" << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void comparesTokens() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, matches);
        QCOMPARE(AccessToken(Token).Matches(sent), matches);
    }

    void acceptableTokens_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("words") << QByteArray("two words") << true;
        QTest::newRow("punctuation") << QByteArray("a\"b';c,d") << true;
        QTest::newRow("longest") << QByteArray(AccessToken::MaxBytes, 'x') << true;
        QTest::newRow("too long") << QByteArray(AccessToken::MaxBytes + 1, 'x') << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("leading space") << QByteArray(" x") << false;
        QTest::newRow("tab") << QByteArray("a\tb") << false;
        QTest::newRow("not ASCII") << QByteArray("gr\xc3\xbcn") << false;
    }
    void acceptableTokens() {
        QFETCH(QByteArray, token);
        QFETCH(bool, acceptable);
        QCOMPARE(AccessToken::Acceptable(token), acceptable);
    }

    // Before the token nothing reaches the meter or the settings; SYST:ERR? says why.
    void commandsWaitForTheToken_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("query") << QByteArray("*IDN?") << QByteArray("-203");
        QTest::newRow("setting") << QByteArray("UNIT:POW W") << QByteArray("-203");
        QTest::newRow("measurement") << QByteArray("MEAS:POW?") << QByteArray("-203");
        QTest::newRow("reset") << QByteArray("*RST") << QByteArray("-203");
        QTest::newRow("behind a good command")
            << QByteArray("SYST:ERR?;UNIT:POW W") << QByteArray("-203");
        QTest::newRow("wrong token")
            << "SYST:AUTH \"" + Token.toUpper() + '"' << QByteArray("-203");
        QTest::newRow("token cut short")
            << "SYST:AUTH \"" + Token.chopped(1) + '"' << QByteArray("-203");
        QTest::newRow("token without quotes") << "SYST:AUTH " + Token << QByteArray("-104");
        QTest::newRow("undefined header") << QByteArray("FOO?") << QByteArray("-113");
    }
    void commandsWaitForTheToken() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, error);
        RemoteBench b = WithToken();
        const QByteArray before = b.Exchange(line, 0).join();
        QCOMPARE(b.Ask("SYST:ERR?").left(error.size()), error);
        QVERIFY(!b.session.Authenticated());
        // Only the queue's own answer came back.
        QVERIFY2(before.isEmpty() || before == "0,\"No error\"\n", before.constData());
        QCOMPARE(b.window.form.Presentation().Unit(), PowerUnit::Dbm);
        QCOMPARE(b.window.pump.passes, 0);
    }

    void theTokenOpensTheSession_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("double quotes") << Token << "\"" + Token + '"';
        QTest::newRow("single quotes") << Token << "'" + Token + "'";
        QTest::newRow("long form") << Token << "SYSTEM:AUTHENTICATE \"" + Token + '"';
        QTest::newRow("quote inside") << QByteArray("it\"s") << QByteArray("\"it\"\"s\"");
        QTest::newRow("semicolon inside") << QByteArray("a;b") << QByteArray("'a;b'");
    }
    void theTokenOpensTheSession() {
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, sent);
        RemoteBench b({}, AccessToken(token));
        QVERIFY(b.Exchange("*IDN?", 0).isEmpty());
        b.Tell(sent.startsWith("SYSTEM") ? sent : "SYST:AUTH " + sent);
        QVERIFY(b.session.Authenticated());
        // What was refused before is still there to read.
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-203,"));
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
        QVERIFY(b.Ask("*IDN?").startsWith("Wattline,"));
        b.Tell("UNIT:POW W");
        QCOMPARE(b.window.form.Presentation().Unit(), PowerUnit::Watts);
    }

    void wrongTokensCloseTheSession() {
        RemoteBench b = WithToken();
        QSignalSpy wrong(&b.session, &ScpiSession::wrongToken);
        for (int i = 1; i < ScpiSession::MaxWrongTokens; ++i) {
            b.Tell("SYST:AUTH \"guess\"");
        }
        QVERIFY(b.session.AcceptsInput());
        b.Tell("SYST:AUTH \"guess\"");
        QCOMPARE(wrong.size(), ScpiSession::MaxWrongTokens);
        QCOMPARE(wrong.last().at(0).toInt(), ScpiSession::MaxWrongTokens);
        QVERIFY(!b.session.AcceptsInput());
        // Closed: even the right token is too late.
        QVERIFY(b.Exchange("SYST:AUTH \"" + Token + "\";*IDN?", 1).isEmpty());
        QVERIFY(!b.session.Authenticated());
    }

    // Only commands that run keep a client from being idle; SYST:ERR? before the token does not.
    void activityBeginsWithTheToken() {
        RemoteBench b = WithToken();
        QSignalSpy active(&b.session, &ScpiSession::active);
        b.Exchange("*IDN?;SYST:ERR?;SYST:AUTH \"wrong\"", 1);
        QCOMPARE(active.size(), 0);
        b.Tell("SYST:AUTH \"" + Token + '"');
        QCOMPARE(active.size(), 1);
        QCOMPARE(b.Ask("*OPC?"), QByteArray("1"));
        QCOMPARE(active.size(), 2);
    }

    void withoutATokenEverythingRuns() {
        RemoteBench b;
        QVERIFY(b.session.Authenticated());
        QVERIFY(b.Ask("*IDN?").startsWith("Wattline,"));
        b.Tell("SYST:AUTH \"anything\"");
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }
};

QTEST_MAIN(TestScpiAccess)
#include "test_scpi_access.moc"
