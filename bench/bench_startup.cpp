// Launch to login: the time from starting the program until its login window is painted,
// against a bare Qt dialog started the same way, on the same machine. Each iteration starts
// this executable again as a child that runs the program's start-up steps (or shows a bare
// dialog) and reports the first paint; "keyed first" opens the first keyed connection before
// the login window is built, as the start-up did before it moved to a thread of its own.
#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "data/DataFiles.h"
#include "mainwin/Clt_LoginUser.h"
#include "mainwin/Startup.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <unistd.h>

namespace {

QString programDir()
{
    return QDir::tempPath() + QStringLiteral("/vel-bench-startup");
}

// Writes "shown" on the first paint of the watched window and ends the child at once.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }
};

int runChild(const char *what, int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaint watch;
    if (std::strcmp(what, "bare") == 0) {
        QDialog d;
        auto *l = new QVBoxLayout(&d);
        l->addWidget(new QLabel(QStringLiteral("登录")));
        d.installEventFilter(&watch);
        d.exec();
        return 0;
    }
    // the start-up steps of the program's entry up to its login window
    InitGlobals(programDir());
    bool gridStop = false;
    if (!MissingDataFileMessage().isEmpty() || !GridFileMessage(&gridStop).isEmpty() || !UpdateFileMessage().isEmpty()
        || !CreateDataModule().isEmpty())
        return 1;
    const bool keyedFirst = std::strcmp(what, "keyed-first") == 0;
    std::shared_future<bool> check;
    if (keyedFirst) {
        std::promise<bool> done;
        done.set_value(CheckDbEngine());
        check = done.get_future().share();
    } else {
        check = std::async(std::launch::async, []() { return CheckDbEngine(); }).share();
    }
    TFrm_Clt_LoginUser login(nullptr);
    login.iMode = 1;
    login.SetStartCheck(check);
    login.installEventFilter(&watch);
    login.exec();
    return 0;
}

void launch(benchmark::State &state, const char *what)
{
    const QString self = QCoreApplication::applicationFilePath();
    for (auto _ : state) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(self, {QStringLiteral("--child=") + QLatin1String(what)});
        bool shown = false;
        while (!shown && p.waitForReadyRead(10000))
            shown = p.readAll().contains("shown");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        p.waitForFinished(10000);
        if (!shown) {
            state.SkipWithError("no window");
            break;
        }
    }
}

void BM_LaunchToLogin(benchmark::State &state) { launch(state, "login"); }
void BM_LaunchToLogin_KeyedFirst(benchmark::State &state) { launch(state, "keyed-first"); }
void BM_LaunchToBareDialog(benchmark::State &state) { launch(state, "bare"); }

} // namespace

BENCHMARK(BM_LaunchToBareDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LaunchToLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LaunchToLogin_KeyedFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            return runChild(argv[i] + 8, argc, argv);
    {
        QCoreApplication app(argc, argv);
        InitGlobals(programDir());
        QDir(programDir()).removeRecursively();   // data files of this version's making
        QDir().mkpath(programDir());
        const QString err = vdata::createDataFiles(programDir(), DefaultDbKey(), false);
        if (!err.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}
