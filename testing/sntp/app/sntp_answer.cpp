// sntp-answer: the time server of the run command's namespace. It answers
// every SNTP request on 127.0.0.1:123 with this machine's own time (version
// 4, server mode, stratum 2), so the programs' clock setting at start gets a
// reply at once instead of waiting for its time-out, and sends nothing else.
// It runs until SIGTERM or SIGINT. Run it only inside a namespace the project
// made (testing/netns/isolated.sh).
//
//   sntp-answer [PORT]
#include "runtime/os/sntp.h"

#include <QByteArray>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// The reply to a request of at least 48 bytes: its transmit time echoed as the
// originate time, the receive and transmit times this machine's clock.
QByteArray Reply(const char* request)
{
    QByteArray r(48, '\0');
    r[0] = static_cast<char>(4 << 3 | 4);
    r[1] = 2;
    const std::uint64_t now = rudivi::os::ToNtpTime(std::chrono::system_clock::now());
    qToBigEndian(qFromBigEndian<std::uint64_t>(request + 40), r.data() + 24);
    qToBigEndian(now, r.data() + 32);
    qToBigEndian(now, r.data() + 40);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 123;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "sntp-answer: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    struct sigaction action{};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::printf("sntp-answer: answering on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    long answered = 0;
    while (!g_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Anything shorter than an SNTP request is dropped.
        if (n < 48)
            continue;
        const QByteArray reply = Reply(buffer);
        if (::sendto(fd, reply.constData(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), length) > 0)
            ++answered;
    }
    ::close(fd);
    std::printf("sntp-answer: %ld requests answered\n", answered);
    return 0;
}
