// Built only with MW_TEST_AIDS.
#include "saveholdaid.h"

#include "app/libviewkit/meshgraphicsscene.h"
#include "core/Kernel.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

void InstallSaveHold()
{
    const QByteArray fifo = qgetenv("VESKARO_HOLD_SAVE");
    if (fifo.isEmpty()) return;
    ViewKit::MeshGraphicsScene::SetSaveReportHold([fifo](QObject& context, std::function<void()> release) {
        // Read and write: the FIFO never reads as ended while the test has not opened it.
        const int fd = ::open(fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
            logger->Log(Zenthor::Core::ZvmLogInfo, L"Save held");
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context);
        QObject::connect(notifier, &QSocketNotifier::activated, &context, [notifier, fd, release]() {
            char line[64];
            if (::read(fd, line, sizeof line) <= 0) return;
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(fd);
            release();
        });
        return true;
    });
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
