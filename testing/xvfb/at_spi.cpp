// atspi: the controls of a program's windows as the program itself tells
// them to assistive technology (AT-SPI over D-Bus), for tests that click
// them on a private X desktop.
//
//   atspi serve ADDRESS
// On the D-Bus bus at ADDRESS, answers as that session's accessibility bus
// launcher (org.a11y.Bus): the accessibility bus is the same bus, and it is
// on. A Qt program whose session bus is ADDRESS then publishes its
// accessible objects there. Prints "ready" once the name is held; runs until
// it is ended.
//
//   atspi list ADDRESS PID
// The accessible objects of the program PID on that bus, depth first, one a
// line, fields split by TAB:
//   window  role  name  text  x  y  width  height  showing  enabled
// window is the caption of the top-level window the object lies in; role is
// AT-SPI's role name ("push button", "combo box"); text the object's text
// (a line edit's or spin box's contents, "-" for none); x, y, width and
// height its place on the screen; showing and enabled are 1 or 0. Ends 1
// when no program of that PID is on the bus.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QRect>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <utility>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// org.a11y.Bus and org.a11y.Status on the session bus.
class TLauncher : public QDBusVirtualObject {
public:
    explicit TLauncher(QString address) : FAddress(std::move(address)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("GetAddress"))
            return connection.send(message.createReply(FAddress));
        // org.freedesktop.DBus.Properties.Get of IsEnabled or ScreenReaderEnabled.
        if (message.member() == QLatin1String("Get"))
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        return false;
    }

private:
    QString FAddress;
};

int Serve(const QString& address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("session"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "atspi: the bus does not answer: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    TLauncher launcher(address);
    if (!bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &launcher) ||
        !bus.registerService(QStringLiteral("org.a11y.Bus"))) {
        std::fprintf(stderr, "atspi: org.a11y.Bus is not ours: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

class TLister {
public:
    TLister(QDBusConnection bus, QString app) : FBus(std::move(bus)), FApp(std::move(app)) {}

    void Walk(const QString& path, const QString& window, int depth)
    {
        if (depth > 64)
            return;
        const QString role = Call(path, kAccessible, QStringLiteral("GetRoleName")).value(0).toString();
        const QString name = Property(path, QStringLiteral("Name"));
        // The application's children are its top-level windows.
        const QString inWindow = depth == 1 ? name : window;
        if (depth > 0)
            Print(path, inWindow, role, name);
        const QList<QVariant> children = Call(path, kAccessible, QStringLiteral("GetChildren"));
        if (children.isEmpty())
            return;
        const QDBusArgument list = children.first().value<QDBusArgument>();
        QList<QString> paths;
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath child;
            list.beginStructure();
            list >> service >> child;
            list.endStructure();
            paths << child.path();
        }
        list.endArray();
        for (const QString& child : paths)
            Walk(child, inWindow, depth + 1);
    }

private:
    QList<QVariant> Call(const QString& path, const QString& interface, const QString& method,
                         const QList<QVariant>& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(FApp, path, interface, method);
        call.setArguments(arguments);
        const QDBusMessage reply = FBus.call(call, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>{};
    }
    QString Property(const QString& path, const QString& name)
    {
        const QList<QVariant> reply = Call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("Get"), {kAccessible, name});
        return reply.isEmpty() ? QString() : reply.first().value<QDBusVariant>().variant().toString();
    }
    QRect Extents(const QString& path)
    {
        const QList<QVariant> reply =
            Call(path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {QVariant(0u)});
        if (reply.isEmpty())
            return {};
        const QDBusArgument box = reply.first().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return {x, y, width, height};
    }
    // AT-SPI's state set: two words of bits.
    bool State(const QString& path, int bit)
    {
        const QList<QVariant> reply = Call(path, kAccessible, QStringLiteral("GetState"));
        if (reply.isEmpty())
            return false;
        const QDBusArgument words = reply.first().value<QDBusArgument>();
        QList<uint> bits;
        words >> bits;
        return bits.size() > bit / 32 && (bits[bit / 32] >> (bit % 32) & 1u) != 0;
    }
    QString Text(const QString& path)
    {
        const QList<QVariant> reply = Call(path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                           {QVariant(0), QVariant(-1)});
        return reply.isEmpty() ? QStringLiteral("-") : reply.first().toString();
    }
    static QString Field(QString text)
    {
        text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    void Print(const QString& path, const QString& window, const QString& role, const QString& name)
    {
        constexpr int kEnabled = 8;
        constexpr int kShowing = 25;
        const QRect box = Extents(path);
        QTextStream out(stdout);
        out << Field(window) << '\t' << role << '\t' << Field(name) << '\t' << Field(Text(path)) << '\t' << box.x()
            << '\t' << box.y() << '\t' << box.width() << '\t' << box.height() << '\t'
            << (State(path, kShowing) ? 1 : 0) << '\t' << (State(path, kEnabled) ? 1 : 0) << '\n';
    }

    QDBusConnection FBus;
    QString FApp;
};

int List(const QString& address, uint pid)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("list"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "atspi: the bus does not answer\n");
        return 1;
    }
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1Char(':')) || bus.interface()->servicePid(name).value() != pid)
            continue;
        TLister lister(bus, name);
        // Only the connection that publishes the program's objects has a root.
        QDBusMessage probe = QDBusMessage::createMethodCall(name, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                            kAccessible, QStringLiteral("GetRoleName"));
        if (bus.call(probe, QDBus::Block, 10000).type() != QDBusMessage::ReplyMessage)
            continue;
        lister.Walk(QStringLiteral("/org/a11y/atspi/accessible/root"), QString(), 0);
        return 0;
    }
    std::fprintf(stderr, "atspi: no program %u on the bus\n", pid);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("serve"))
        return Serve(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("list"))
        return List(args[2], args[3].toUInt());
    std::fprintf(stderr, "usage: atspi serve ADDRESS | atspi list ADDRESS PID\n");
    return 2;
}
