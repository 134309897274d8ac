/*
 * Encodes WMA through a process-wide back-end registered with SetWmaBackend and read atomically by
 * each method. BindSettings maps stored keys to settings values 1 to 8, and BuildSettingsUI shows
 * them only when the back-end lists at least one codec. Init scores every format the back-end
 * offers against the settings and the input format and keeps the winner. BeginFile then opens a
 * back-end writer on the path with that choice, Encode hands it raw PCM, and Finish or Abort
 * closes and drops it. Calls come as Init, BeginFile, Encode any number of times, then Finish or
 * Abort.
 */
#include "transcoding/EncoderPluginWM.h"

#include "transcoding/CtrlOptionTree.h"
#include "transcoding/EncoderSettings.h"
#include "transcoding/EncoderTables.h"
#include "transcoding/KeyExchange.h"
#include "transcoding/WmaBackend.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace Transcoding {

namespace {
// Atomic so that registration and lookup from different threads see a whole pointer. Null means
// WMA is unavailable.
std::atomic<const WmaBackend *> g_backend{nullptr};
}

void SetWmaBackend(const WmaBackend *backend)
{
    g_backend = backend;
}

const WmaBackend *GetWmaBackend()
{
    return g_backend.load();
}

// An FNV-1 style 32-bit hash over about ten characters of the name. The step is n/10+1, so a
// 25-character name (step 3) mixes characters 0, 3, ..., 24, nine in all. An empty name returns
// the starting value, and names that differ only at skipped positions share a hash.
uint32_t CodecNameHash(const QString &name)
{
    uint32_t h = 2166136261u;
    const int n = int(name.size());
    const int step = n / 10 + 1;
    for (int i = 0; i < n; i += step)
        h = (h * 16777619u) ^ uint32_t(name.at(i).unicode());
    return h;
}

CEncoderPlugin_WM::CEncoderPlugin_WM() = default;
CEncoderPlugin_WM::~CEncoderPlugin_WM() = default;

void CEncoderPlugin_WM::BindSettings(KeyExchange *exchange, EncoderSettings *settings)
{
    // Each key is exchanged with settings->values[id], using its default.
    static const struct {
        const char *key;
        int id;
        int def;
    } keys[] = {{"cod", 1, 0},   {"frmt", 2, 30}, {"vbr", 3, 1},  {"cbtr", 4, 160},
                {"vqul", 5, 90}, {"nchn", 6, 0},  {"smpr", 7, 0}, {"codh", 8, 0}};
    for (const auto &k : keys)
        exchange->ExchangeInt(QLatin1String(k.key), settings->values[k.id], k.def);
}

void CEncoderPlugin_WM::BuildSettingsUI(CCtrlOptionTree *tree)
{
    using Item = CCtrlOptionTree::COptionTreeItem;
    using Menu = CCtrlOptionTree::COptionTreeItemMenu;
    using Number = CCtrlOptionTree::COptionTreeItemNumber;
    const WmaBackend *backend = GetWmaBackend();
    // Without a back-end, or with no codecs, no items are added at all.
    if (!backend || backend->codecCount() <= 0)
        return;
    const QString s = QStringLiteral("However, Plintor will select the best value for this configuration. ");
    Item *group = tree->Insert(new Item(QStringLiteral("Wma Settings"), 0, QString()));
    Menu *mode = tree->Insert(new Menu(QStringLiteral("Bitrate Mode"), 3,
                                       QStringLiteral("Select between VBR and CBR for more options")),
                              group);
    // FindAudioFormat and Init read these values 0 and 1 from values[3] as CBR and VBR.
    mode->AddChoice(0, QStringLiteral("Constant (CBR)"));
    Number *rate = tree->Insert(new Number(QStringLiteral("Preferred Bitrate"), 4,
                                           QStringLiteral("Select the desired constant bitrate. ") + s),
                                mode);
    rate->SetRange(5, 440, true);
    rate->SetFormatter(FormatKbps);
    mode->AttachChildrenToLastChoice();
    mode->AddChoice(1, QStringLiteral("Variable (VBR)"));
    // FFmpeg's WMA encoder has constant rates only: qualities map to rates, 100 to the highest.
    Number *quality = tree->Insert(
        new Number(QStringLiteral("VBR Quality"), 5,
                   QStringLiteral(
                       "Select the desired quality. Higher quality gives a higher bitrate and a larger file. "
                       "The encoder is lossy WMA (version 2); 100% uses its highest bitrate.")),
        mode);
    // The stored quality is a position 0 to 6 in WmaVbrQualities, which is passed with its 7
    // entries.
    quality->SetRange(0, 6, true);
    quality->SetValueTable(WmaVbrQualities, 7);
    quality->SetFormatter(FormatPercentLossless);
    mode->AttachChildrenToLastChoice();
    Menu *channels = tree->Insert(new Menu(QStringLiteral("Channels"), 6,
                                           QStringLiteral("Select the desired nummber of channels. ") + s),
                                  group);
    channels->AddChoice(0, QStringLiteral("Auto"));
    channels->AddChoice(1, QStringLiteral("Mono"));
    channels->AddChoice(2, QStringLiteral("Stereo"));
    Menu *rates = tree->Insert(new Menu(QStringLiteral("Preferred Sample Rate"), 7,
                                        QStringLiteral("Select the desired sample rate. ") + s),
                               group);
    const std::pair<int, const char *> rateChoices[] = {
        {0, "Auto"},       {8000, " 8 kHz"},    {11025, "11 kHz"}, {16000, "16 kHz"},   {22050, "22 kHz"},
        {32000, "32 kHz"}, {44100, "44.1 kHz"}, {48000, "48 kHz"}, {88200, "88.2 kHz"}, {96000, "96 kHz"}};
    for (const auto &[value, text] : rateChoices)
        rates->AddChoice(value, QLatin1String(text));
    Menu *codec =
        tree->Insert(new Menu(QStringLiteral("Preferred Codec"), 8,
                              QStringLiteral("Select one of the codecs found on this system. ") + s),
                     group);
    codec->AddChoice(0, QStringLiteral("Auto"));
    // Each codec's choice value is the hash of its name cut to 200 characters. FindAudioFormat
    // applies the same cut before comparing with values[8]. 0 stays "Auto".
    for (int i = 0; i < backend->codecCount(); ++i) {
        const QString name = backend->codecName(i).left(200);
        codec->AddChoice(int(CodecNameHash(name)), name);
    }
    tree->InitValues();
    group->Expand(true);
    mode->Expand(true);
}

CEncoderPlugin_WM::Choice CEncoderPlugin_WM::FindAudioFormat(const EncoderSettings *settings) const
{
    Choice best;
    const WmaBackend *backend = GetWmaBackend();
    if (!backend)
        return best;
    const int *v = settings->values;
    const bool vbr = v[3] != 0;
    // With a preferred sample rate set (values[7] nonzero), the targets are values[7] and
    // values[6]. With "Auto", both come from the input format.
    const int targetRate = v[7] ? v[7] : m_rate;
    const int targetChannels = v[7] ? v[6] : m_channels;
    int bestScore = 0;
    for (int i = 0; i < backend->codecCount(); ++i) {
        std::vector<WmaWaveFormat> formats;
        if (!backend->formats(i, vbr, &formats) || formats.empty())
            continue;
        // The codec named in values[8] gets 10 points on each of its formats.
        const int bonus = int(CodecNameHash(backend->codecName(i).left(200))) == v[8] ? 10 : 0;
        for (int j = 0; j < int(formats.size()); ++j) {
            const WmaWaveFormat &f = formats[std::size_t(j)];
            int score = bonus;
            // Formats that are not wave formats score only the bonus. Wave formats with more than
            // two channels are skipped.
            if (f.isWave) {
                if (f.channels > 2)
                    continue;
                // d is the distance from the request. In VBR it compares the low byte of
                // avgBytesPerSec with quality values[5]; in CBR it compares the rate in kbps with
                // values[4]. For example, 20000 bytes/s gives 20 * 8 = 160 kbps, which against 128
                // is d = 32.
                const int d =
                    vbr ? int(f.avgBytesPerSec & 0xFF) - v[5] : int(f.avgBytesPerSec / 1000 * 8) - v[4];
                // Matching channels, matching rate, d = 32 and matching bits give 25 + 20 - 32 +
                // 60 = 73. The lowest a wave format can score is 0 - 50 + 50 = 0, so with
                // bestScore starting at 0 any wave format with two channels or fewer can win.
                score += (f.channels == targetChannels ? 25 : 0) + (f.rate == targetRate ? 20 : 0) -
                         std::min(std::abs(d), 50) + (f.bits == m_bits ? 60 : 50);
            }
            // Among equal scores the last one wins.
            if (score >= bestScore) {
                bestScore = score;
                best = {true, i, j};
            }
        }
    }
    // A non-wave format scoring 0 can also win, so the winner is looked up again and rejected
    // unless it is a wave format.
    if (best.found) {
        std::vector<WmaWaveFormat> formats;
        if (!backend->formats(best.codec, vbr, &formats) || !formats[std::size_t(best.format)].isWave)
            best.found = false;
    }
    return best;
}

bool CEncoderPlugin_WM::Init(const EncoderSettings *settings)
{
    // Drops any writer left from a previous run before choosing again.
    m_writer.reset();
    m_vbr = settings->values[3] != 0;
    m_choice = FindAudioFormat(settings);
    m_notReady = !m_choice.found;
    // The message tells a missing back-end apart from a back-end with no fitting format.
    if (m_notReady)
        m_error = GetWmaBackend() ? QStringLiteral("no WMA format suits the settings")
                                  : QStringLiteral("WMA is not available");
    return !m_notReady;
}

bool CEncoderPlugin_WM::BeginFile(QFile *file, const QString &path)
{
    const WmaBackend *backend = GetWmaBackend();
    if (!backend || !m_choice.found)
        return false;
    // The back-end writes the file by name; the worker's handle is not used.
    if (file)
        file->close();
    // m_output is cleared because output goes through the writer instead.
    m_output = nullptr;
    m_outputPath = path;
    m_bytesWritten = 0;
    m_writer = backend->createOutput();
    // False when the back-end makes no writer or when open fails. open reports its reason in
    // m_error.
    return m_writer &&
           m_writer->open(path, m_choice.codec, m_choice.format, m_vbr, m_rate, m_channels, m_bits, &m_error);
}

// The output buffer is never filled; the PCM goes straight to the writer, and 0 means success.
int CEncoderPlugin_WM::Encode(const uint8_t *block, int bytes, CSmartBuffer *)
{
    if (!m_writer || bytes < 0 || !m_writer->write(block, bytes, &m_error))
        return EncoderFailed;
    m_bytesWritten += bytes;
    return 0;
}

int CEncoderPlugin_WM::Finish(CSmartBuffer *)
{
    if (!m_writer)
        return EncoderFailed;
    const bool ok = m_writer->finish(&m_error);
    // The writer is dropped even when finish fails, so a second Finish returns EncoderFailed.
    m_writer.reset();
    return ok ? 0 : EncoderFailed;
}

bool CEncoderPlugin_WM::Abort()
{
    // Errors from finishing are discarded, and Abort returns true in every case.
    if (m_writer) {
        QString ignored;
        (void)m_writer->finish(&ignored);
        m_writer.reset();
    }
    return true;
}

} // namespace Transcoding
