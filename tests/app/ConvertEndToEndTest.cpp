// Convert File Format and Rip CD Tracks in the frame: the dialog opens on the tag editor's
// selection, OK converts, and the ripper lists and selects the tracks of an audio disc.
#include "app/AppPlintor.h"
#include "app/CdAudioDrives.h"
#include "app/FrameConvert.h"
#include "app/FramePanes.h"
#include "app/MainFrame.h"

#include "CdImages.h"
#include "CueImage.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "media/MediaFile.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "settings/VarMap.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"
#include "transcoding/ui/ConvertDialogLogic.h"
#include "transcoding/ui/DlgConvertEncoder.h"
#include "uikit/ControlName.h"
#include "uikit/DlgProgressLog.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Transcoding::CDlgConvertEncoder;

namespace {

// Runs `drive` on the converter dialog once it is the modal window; the answer stops the
// watch when set.
std::shared_ptr<bool> whenDialogOpens(std::function<void(CDlgConvertEncoder &)> drive)
{
    // Shared with the caller: once set, the next poll returns without scheduling another.
    auto stop = std::make_shared<bool>(false);
    // The poll function is owned through a shared_ptr held by the pending timer lambda. The
    // function captures only a weak_ptr to itself, so there is no cycle, and it is freed once no
    // timer holds it.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [drive, stop, weak = std::weak_ptr(poll)](int tries) {
        if (*stop)
            return;
        // The dialog is modal, so ExecuteCommand is still inside its exec. The timers fire from
        // that dialog's event loop.
        if (auto *dialog = qobject_cast<CDlgConvertEncoder *>(QApplication::activeModalWidget())) {
            // `drive` runs once and no further timer is set, so the watch ends here.
            drive(*dialog);
            return;
        }
        // tries counts down from 1000, with 10 ms between tries, so the watch gives up after about
        // ten seconds if no dialog appears.
        if (const auto next = weak.lock(); next && tries > 0)
            QTimer::singleShot(10, [next, tries] { (*next)(tries - 1); });
    };
    // The first timer holds the strong pointer, and each later timer passes it on to the next.
    QTimer::singleShot(10, [poll] { (*poll)(1000); });
    return stop;
}

class ConvertEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        // The drive list is set before the app starts and cleared in TearDown only after the app
        // is gone.
        CdAudio::setDrives(&m_drives);
        m_app = std::make_unique<CAppPlintor>(m_root);
        // The frame gets only the panes and the convert feature, built on the same settings root
        // as the app.
        m_app->setPanesInstaller([this](CMainFrame &frame) {
            FramePanes::install(frame, m_root);
            FrameConvert::install(frame, m_root);
        });
        // A stop message fails the test instead of being shown.
        m_app->setStopMessage([](const QString &text) { ADD_FAILURE() << qPrintable(text); });
        // The start folder does not exist, so the list starts empty.
        ASSERT_TRUE(m_app->InitInstance(QStringLiteral("/nonexistent-start-folder")));
        m_frame = m_app->mainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_list = qobject_cast<CViewFiles *>(m_frame->pane(CMainFrame::Pane::FileList));
        ASSERT_NE(m_list, nullptr);
        // Messages are recorded rather than shown.
        Transcoding::ConvertDialogServices services = Transcoding::GetConvertDialogServices();
        // Every message box the convert dialog would show is recorded, and answered as if OK were
        // pressed.
        services.message = [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                  QMessageBox::StandardButtons) {
            m_messages.append(text);
            return QMessageBox::Ok;
        };
        Transcoding::SetConvertDialogServices(services);
    }
    void TearDown() override
    {
        // Conversions are cancelled and awaited before the app exits. The dialog services and the
        // drive list are reset after it, undoing SetUp in reverse order.
        Transcoding::CancelAndWaitForConversions();
        m_app->ExitInstance();
        m_app.reset();
        Transcoding::SetConvertDialogServices({});
        CdAudio::setDrives(nullptr);
    }
    bool selectionIs(int count)
    {
        // The editor's selection follows the list's selection later, hence the wait of up to ten
        // seconds.
        return QTest::qWaitFor([&] { return m_frame->hooks().editorSelection().size() == count; }, 10000);
    }

    UserFolders m_folders;
    Settings::RootPtr m_root{new Settings::CVarMap};
    CdAudioDrives m_drives;
    std::unique_ptr<CAppPlintor> m_app;
    CMainFrame *m_frame = nullptr;
    CViewFiles *m_list = nullptr;
    QStringList m_messages;
    TempDir m_dir;
};

} // namespace

TEST_F(ConvertEndToEnd, ConvertCommandConvertsTheSelection)
{
    // The file is added asynchronously, so the test waits for the model to hold the row.
    const QString wav = m_dir.copyFixture(QStringLiteral("tone.wav"), QStringLiteral("a.wav"));
    m_list->AddChosenPaths({wav});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->fileModel().rowCount() == 1; }, 10000));
    m_list->SelectAll(false);
    ASSERT_TRUE(selectionIs(1));
    // Starts true, so the check fails if the dialog never opens as well as if the ripper opens.
    bool ripper = true;
    whenDialogOpens([&ripper](CDlgConvertEncoder &dialog) {
        ripper = dialog.windowTitle() == QLatin1String(" CD Ripper");
        dialog.accept();
    });
    // Returns after the dialog is accepted; the conversion itself then runs on until
    // WaitForConversions.
    m_frame->ExecuteCommand(32996);
    EXPECT_FALSE(ripper);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    Transcoding::WaitForConversions();
    // The converted file lands beside its source, named with the "Cnv. " prefix and the mp3
    // extension.
    EXPECT_TRUE(QFileInfo::exists(m_dir.path(QStringLiteral("Cnv. a.mp3"))));
    // The converter's last text is remembered for the next time.
    EXPECT_TRUE(
        m_root->GetStringById(Transcoding::kConverterTextSetting)->contains(QLatin1String("enc:mp3")));
}

// The progress window of a run: full bars, "Completed" and Close at its end; what the workers
// report for the next run (the file's name, its progress, the files done) shows in the same
// window with Cancel, not the last run's end.
TEST_F(ConvertEndToEnd, TheProgressWindowFollowsTheRun)
{
    const QString wav = m_dir.copyFixture(QStringLiteral("tone.wav"), QStringLiteral("a.wav"));
    m_list->AddChosenPaths({wav});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->fileModel().rowCount() == 1; }, 10000));
    m_list->SelectAll(false);
    ASSERT_TRUE(selectionIs(1));
    whenDialogOpens([](CDlgConvertEncoder &dialog) { dialog.accept(); });
    m_frame->ExecuteCommand(32996);
    Transcoding::WaitForConversions();
    MiscMFC::CDlgProgressLog *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (window = m_frame->findChild<MiscMFC::CDlgProgressLog *>()) != nullptr; }, 5000));
    // Controls are found by name: 1201 is the status label, 1199 and 1202 are the bars, and 2 is
    // the button.
    const auto status = [window] { return window->findChild<QLabel *>(MiscMFC::ControlName(1201))->text(); };
    const auto bar = [window](int id) { return window->findChild<QProgressBar *>(MiscMFC::ControlName(id))->value(); };
    const auto button = [window] { return window->findChild<QPushButton *>(MiscMFC::ControlName(2))->text(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("Completed"); }, 5000)) << qPrintable(status());
    // A finished run leaves both bars at 255, the top of their range.
    EXPECT_EQ(bar(1199), 255);
    EXPECT_EQ(bar(1202), 255);
    EXPECT_EQ(button(), QStringLiteral("Close"));

    // The next run, as its supervisor and encoder report it: file 2 of 4 half encoded.
    Transcoding::ConversionLog &log = Transcoding::GetProgressLog();
    // Restart reuses the same log, and so the same window, for a new run.
    log.Restart();
    log.SetStatusText(QStringLiteral("b.wav"));
    // Bar 0 shows file 1 of 4: 255 * 1 / 4 = 63.75, which shows as 63. Bar 1 shows 128 of 255, so
    // 128. The wait below reads these as 1199 and 1202.
    log.SetProgress(0, 1, 4);
    log.SetProgress(1, 128, 255);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("b.wav"); }, 5000)) << qPrintable(status());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar(1199) == 63 && bar(1202) == 128; }, 5000))
        << bar(1199) << " " << bar(1202);
    EXPECT_EQ(button(), QStringLiteral("Cancel"));
    // Finish ends the run the test started by hand, leaving the log at a completed run.
    log.Finish(QStringLiteral("Completed"), QStringLiteral("Close"));
}

TEST_F(ConvertEndToEnd, RipCommandListsTheDiscAndSelectsItsTracks)
{
    // An empty folder means the disc images could not be made.
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "python3 is needed to make the disc images";
    // Without a disc the ripper does not open.
    bool opened = false;
    const auto stop = whenDialogOpens([&opened](CDlgConvertEncoder &dialog) {
        opened = true;
        dialog.reject();
    });
    // With no drive registered, the command shows the message and opens nothing. Setting stop
    // right after keeps this watch from acting on the second dialog below.
    m_frame->ExecuteCommand(32872);
    *stop = true;
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Couldn't detect an Audio CD")});
    EXPECT_FALSE(opened);

    const QString cue = folder + QStringLiteral("/data.cue");
    // Registers the cue image as a CD drive. A letter of 0 means it could not be added.
    const char letter = cueimage::addDrive(cue);
    ASSERT_NE(letter, 0);
    bool ripper = false;
    whenDialogOpens([&ripper](CDlgConvertEncoder &dialog) {
        ripper = dialog.windowTitle() == QLatin1String(" CD Ripper");
        dialog.reject();
    });
    m_frame->ExecuteCommand(32872);
    EXPECT_TRUE(ripper) << m_messages.join('\n').toStdString();
    // The data track is listed too, and all three rows end up in the selection.
    ASSERT_EQ(m_list->fileModel().rowCount(), 3) << "two audio tracks and the data track";
    ASSERT_TRUE(selectionIs(3));
    for (CMediaFile *file : m_frame->hooks().editorSelection())
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagCdTrack));
}

namespace {

// A 16-bit stereo WAV file of `seconds` of a busy waveform, so that encoding it takes a while.
QByteArray busyWav(int seconds)
{
    // Sixty seconds gives 44100 * 60 * 2 channels * 2 bytes = 10,584,000 bytes of samples.
    const int rate = 44100;
    const int channels = 2;
    QByteArray pcm(qsizetype(rate) * seconds * channels * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<int16_t *>(pcm.data());
    // Each sample is (i * 7919) % 20000 - 10000, so values stay in -10000..9999 and jump on every
    // sample.
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        samples[i] = int16_t((i * 7919) % 20000 - 10000);
    QByteArray wav;
    // Writes `value` little-endian, low byte first, in `bytes` bytes.
    const auto put = [&wav](uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            wav.append(char(value >> (8 * b)));
    };
    wav += "RIFF";
    // The RIFF size is 36 plus the data: 4 bytes of "WAVE", a 24-byte fmt chunk and an 8-byte data
    // chunk header.
    put(uint32_t(36 + pcm.size()), 4);
    wav += "WAVEfmt ";
    put(16, 4);
    // Format 1 is uncompressed PCM.
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    // The byte rate is 44100 * 2 * 2 = 176400, followed by a block align of 4 and 16 bits per
    // sample.
    put(rate * channels * 2, 4);
    put(channels * 2, 2);
    put(16, 2);
    wav += "data";
    put(uint32_t(pcm.size()), 4);
    return wav + pcm;
}

} // namespace

// The progress window's Cancel, confirmed, stops the run: the window reads "Cancelled" and the
// files not reached get no new file.
TEST_F(ConvertEndToEnd, CancelInTheProgressWindowStopsTheRun)
{
    // Six copies of a minute-long file keep the run busy long enough to cancel it partway.
    const QByteArray wav = busyWav(60);
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        QFile file(m_dir.path(QStringLiteral("s%1.wav").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(wav), wav.size());
        paths << file.fileName();
    }
    m_list->AddChosenPaths(paths);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->fileModel().rowCount() == 6; }, 10000));
    m_list->SelectAll(false);
    ASSERT_TRUE(selectionIs(6));
    whenDialogOpens([](CDlgConvertEncoder &dialog) { dialog.accept(); });
    m_frame->ExecuteCommand(32996);
    MiscMFC::CDlgProgressLog *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (window = m_frame->findChild<MiscMFC::CDlgProgressLog *>()) != nullptr; }, 5000));
    ASSERT_TRUE(Transcoding::IsConverting());

    // "Are you sure you want to cancel?" is answered Yes.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    answer.start();
    // Clicking Cancel opens the confirmation modally. The answer timer fires inside that loop and
    // clicks Yes.
    window->findChild<QPushButton *>(MiscMFC::ControlName(2))->click();
    answer.stop();

    const auto status = [window] { return window->findChild<QLabel *>(MiscMFC::ControlName(1201))->text(); };
    // Allows up to twenty seconds for the workers to notice the cancel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("Cancelled"); }, 20000))
        << qPrintable(status());
    Transcoding::WaitForConversions();
    EXPECT_FALSE(Transcoding::IsConverting());
    int made = 0;
    for (int i = 0; i < 6; ++i)
        made += QFileInfo::exists(m_dir.path(QStringLiteral("Cnv. s%1.mp3").arg(i))) ? 1 : 0;
    // Files reached before the cancel may already be done, so the check asks only that not all six
    // were made.
    EXPECT_LT(made, 6);
}
