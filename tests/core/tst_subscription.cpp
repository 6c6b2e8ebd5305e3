// Notifier and Subscription: who is called, in which round, when subscribers
// come and go during a notification, and handles that outlive their
// notifier. Under AddressSanitizer a function freed while it runs, or a
// handle left pointing at a freed list, fails these cases too.
#include "base/subscription.h"

#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace hush;

class TestSubscription : public QObject {
    Q_OBJECT
private slots:
    // Every subscriber, in the order they subscribed, with the arguments;
    // a handle that goes, is reset or is moved over stops its subscriber,
    // and a moved handle keeps it.
    void handlesDecideWhoHears()
    {
        Notifier<int, const std::string&> n;
        std::vector<std::string> heard;
        const auto hear = [&heard](std::string who) {
            return [&heard, who](int v, const std::string& s) { heard.push_back(who + std::to_string(v) + s); };
        };
        Subscription a = n.subscribe(hear("a"));
        std::optional<Subscription> b(n.subscribe(hear("b")));
        Subscription c = n.subscribe(hear("c"));
        n.notify(1, "x");
        QCOMPARE(heard, (std::vector<std::string>{"a1x", "b1x", "c1x"}));

        heard.clear();
        b.reset();                          // destroyed
        Subscription moved = std::move(c);  // still subscribed
        c.reset();                          // the moved-from handle is empty
        n.notify(2, "y");
        QCOMPARE(heard, (std::vector<std::string>{"a2y", "c2y"}));

        heard.clear();
        a = n.subscribe(hear("d")); // a's old subscription goes
        moved.reset();
        moved.reset();
        n.notify(3, "z");
        QCOMPARE(heard, (std::vector<std::string>{"d3z"}));
    }

    // Changes made by a subscriber while it is called. Three subscribers
    // a, b, c; b acts. A new one is first called in the next round; a
    // removed one is not called again, in this round or later; the others
    // are called exactly once a round, removal or not.
    void changesDuringARound_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::newRow("b removes itself") << "self" << QStringList{"a", "b", "c"} << QStringList{"a", "c"};
        QTest::newRow("b removes a, already called") << "earlier" << QStringList{"a", "b", "c"} << QStringList{"b", "c"};
        QTest::newRow("b removes c, not yet called") << "later" << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("b adds d") << "add" << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c", "d"};
        // Enough new ones that the list's storage moves while b runs.
        QStringList many{"a", "b", "c"};
        for (int i = 0; i < 32; ++i) many << "d";
        QTest::newRow("b adds many") << "addMany" << QStringList{"a", "b", "c"} << many;
        QTest::newRow("b removes itself and adds d") << "selfAdd" << QStringList{"a", "b", "c"}
                                                     << QStringList{"a", "c", "d"};
    }
    void changesDuringARound()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        Notifier<> n;
        QStringList heard;
        Subscription a, b, c;
        std::vector<Subscription> added;
        const auto hear = [&heard](const char* who) { return [&heard, who] { heard << QString::fromLatin1(who); }; };
        // b's function carries data it reads after acting: were it freed
        // when b removes itself, the sanitizer would see the read.
        const std::string name = "b";
        a = n.subscribe(hear("a"));
        b = n.subscribe([&, name, acted = false]() mutable {
            heard << QString::fromStdString(name);
            if (acted) return;
            acted = true;
            if (action == "self" || action == "selfAdd") b.reset();
            if (action == "earlier") a.reset();
            if (action == "later") c.reset();
            if (action == "add" || action == "selfAdd") added.push_back(n.subscribe(hear("d")));
            if (action == "addMany")
                for (int i = 0; i < 32; ++i) added.push_back(n.subscribe(hear("d")));
            if (name != "b") heard << "b's data lost";
        });
        c = n.subscribe(hear("c"));
        n.notify();
        QCOMPARE(heard, first);
        heard.clear();
        n.notify();
        QCOMPARE(heard, second);
    }

    // A subscriber that notifies again: the inner round calls everyone
    // subscribed at its start, a removal within it holds for the outer
    // round too.
    void nestedRounds()
    {
        Notifier<int> n;
        QStringList heard;
        Subscription a, b, c;
        a = n.subscribe([&](int depth) {
            heard << QStringLiteral("a%1").arg(depth);
            if (depth == 0) n.notify(1);
        });
        b = n.subscribe([&](int depth) {
            heard << QStringLiteral("b%1").arg(depth);
            c.reset();
        });
        c = n.subscribe([&](int depth) { heard << QStringLiteral("c%1").arg(depth); });
        n.notify(0);
        QCOMPARE(heard, (QStringList{"a0", "a1", "b1", "b0"}));
    }

    // Removing a subscriber frees its function, which may own another
    // subscriber's handle: that one goes too.
    void aFunctionOwningAHandle()
    {
        Notifier<> n;
        QStringList heard;
        auto inner = std::make_shared<Subscription>(n.subscribe([&] { heard << QStringLiteral("inner"); }));
        Subscription outer = n.subscribe([&heard, inner] { heard << QStringLiteral("outer"); });
        inner.reset(); // only outer's function holds it now
        n.notify();
        QCOMPARE(heard, (QStringList{"inner", "outer"}));
        heard.clear();
        outer.reset();
        n.notify();
        QVERIFY(heard.isEmpty());
    }

    // Handles that outlive their notifier, and a notifier destroyed by one
    // of its own subscribers: the rest of that round is not called.
    void handlesOutliveTheNotifier()
    {
        Subscription kept, moved;
        {
            Notifier<> n;
            kept = n.subscribe([] {});
            moved = n.subscribe([] {});
        }
        kept.reset();
        Subscription again = std::move(moved);

        auto owner = std::make_unique<Notifier<>>();
        QStringList heard;
        Subscription a = owner->subscribe([&] {
            heard << QStringLiteral("a");
            owner.reset();
        });
        Subscription b = owner->subscribe([&] { heard << QStringLiteral("b"); });
        owner->notify();
        QCOMPARE(heard, QStringList{"a"});
        QVERIFY(!owner);
        b.reset();
    }
};

QTEST_GUILESS_MAIN(TestSubscription)
#include "tst_subscription.moc"
