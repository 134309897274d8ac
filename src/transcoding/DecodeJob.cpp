/*
 * Picks and opens a decoder for one source and runs it into an encoder. CD tracks get a CDDA
 * decoder, which reuses the drive of the job's previous CD decoder. Files get a decoder chosen by
 * extension, with the Windows Media decoder preferred when its layer is present, and the generic
 * decoder when none fits or opening fails. DecodeFile opens the source, writes failure text for a
 * failed open, then steps the decoder until it stops or cancel is set.
 */
#include "transcoding/DecodeJob.h"

#include "media/MediaFile.h"
#include "platform/cdrom/CdAudioDrive.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "transcoding/DecoderPluginCDDA.h"
#include "transcoding/DecoderPluginMp3.h"
#include "transcoding/DecoderPluginReader.h"
#include "transcoding/Encoder.h"
#include "transcoding/WindowsMedia.h"

#include <QFileInfo>

namespace Transcoding {

namespace {

int chooseCdDecoder(CDecodeJob *job, const DecodeSource &source)
{
    // Consecutive tracks keep the drive open, and its tray locked, between them.
    SmPtr<CCdAudioDrive> drive;
    // The drive is taken from the old decoder before m_Decoder is replaced.
    if (job->m_Decoder && job->m_Decoder->GetKind() == CDecoderPlugin::KindCd)
        drive = static_cast<CDecoderPlugin_CDDA *>(job->m_Decoder.get())->drive();
    if (!drive)
        drive = SmPtr<CCdAudioDrive>(new CCdAudioDrive);
    auto *decoder = new CDecoderPlugin_CDDA(drive);
    job->m_Decoder = SmPtr<CDecoderPlugin>(decoder);
    const char letter = cdrom::CdDriveRegistry::instance().letterOf(QFileInfo(source.path).path());
    // A track whose folder maps to no drive letter fails with DecodeCdTrackUnavailable without
    // opening a track.
    return letter ? decoder->OpenTrack(letter, source.track) : DecodeCdTrackUnavailable;
}

} // namespace

int ChooseDecoder(CDecodeJob *job, const DecodeSource &source)
{
    if (source.isCdTrack)
        return chooseCdDecoder(job, source);
    const QString name = QFileInfo(source.path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot gives an empty extension, which matches no decoder and goes straight to
    // the generic one.
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    const bool wmaLayer = IsWindowsMediaAvailable();
    // A fresh decoder for every file: a kept one (an MP3 decoder opens anything readable) would
    // take the next file and fail it rather than fall back.
    CDecoderPlugin *decoder = nullptr;
    if (extension == QLatin1String("mp3"))
        decoder = wmaLayer ? static_cast<CDecoderPlugin *>(new CDecoderPlugin_WM) : new CDecoderPlugin_Mp3;
    else if (wmaLayer && (extension == QLatin1String("wma") || extension == QLatin1String("wmv") ||
                          extension == QLatin1String("asf")))
        decoder = new CDecoderPlugin_WM;
    job->m_Decoder = SmPtr<CDecoderPlugin>(decoder);
    int result = decoder ? decoder->Open(source.path) : DecodeNoAudioStream;
    // The generic decoder's result is returned even when it fails too.
    if (!decoder || result < 0) {
        job->m_Decoder = SmPtr<CDecoderPlugin>(new CDecoderPlugin_Generic);
        result = job->m_Decoder->Open(source.path);
    }
    return result;
}

DecodeSource DecodeSourceOf(CMediaFile *file)
{
    DecodeSource source;
    source.path = file->GetFilePath();
    source.isCdTrack = file->HasFlag(CMediaFile::FlagCdTrack);
    source.track = file->m_CdTrack.load();
    return source;
}

QString DecodeOpenFailureText(const QString &path, int code)
{
    // Only DecodeCannotOpen reads as an open failure; any other code is reported as an unsupported
    // format.
    return code == DecodeCannotOpen
               ? QStringLiteral("%1\r\n\tFailed to open file for decoding\r\n").arg(path)
               : QStringLiteral("%1\r\n\tUnable to decode this file format\r\n").arg(path);
}

int CDecodeJob::DecodeFile(const DecodeSource &source, const SmPtr<CEncoder> &encoder, QString *logText,
                           const DecodeSteps &steps)
{
    const int opened = ChooseDecoder(this, source);
    if (opened < 0) {
        if (logText)
            *logText = DecodeOpenFailureText(source.path, opened);
        return opened;
    }
    // A refusing begin step stops before decoding and still answers 0, as success does.
    if (steps.beginFile && !steps.beginFile())
        return 0;
    const auto cancelled = [&steps] { return steps.cancel && steps.cancel->load(); };
    // Step runs before the cancel check, so a flag set beforehand still allows one step; a
    // cancelled file also answers 0.
    for (bool first = true; m_Decoder->Step(encoder, first) && !cancelled(); first = false) {
    }
    return 0;
}

} // namespace Transcoding
