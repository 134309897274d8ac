#!/usr/bin/python3
"""The tests' GStreamer tag reader: prints every tag GStreamer's demuxer gives for a Matroska or
WebM file, as a player would meet them before it plays, as JSON.

    gst_tags.py FILE

Prints {"tags": [[name, value], ...]}: one pair for each value of the file's and the first
stream's tags as the demuxer last sent them (sorted, duplicates kept: a file whose tags GStreamer
reads twice shows each value twice), with "error" in place of "tags" when it cannot be read.
"""

import json
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402


def text_of(value):
    if isinstance(value, (str, int, float)):
        return str(value)
    if hasattr(value, "get_year"):  # GLib.Date, Gst.DateTime
        return str(value.get_year())
    return type(value).__name__  # a picture's Gst.Sample: its bytes are not compared here


def main(path):
    Gst.init(None)
    pipeline = Gst.Pipeline.new("read")
    source = Gst.ElementFactory.make("filesrc")
    demux = Gst.ElementFactory.make("matroskademux")
    source.set_property("location", path)
    pipeline.add(source)
    pipeline.add(demux)
    source.link(demux)
    # The last tag list of each scope on each pad: a demuxer sends a scope's list again, whole, as it
    # learns more (a later list stands for the earlier one).
    lists = {}
    flowing = []

    def on_data(pad, info):
        if info.type & Gst.PadProbeType.BUFFER:
            flowing.append(True)
            return Gst.PadProbeReturn.OK
        event = info.get_event()
        if event is not None and event.type == Gst.EventType.TAG:
            tags = event.parse_tag()
            lists[(pad.get_name(), int(tags.get_scope()))] = tags.copy()
        return Gst.PadProbeReturn.OK

    def on_pad(_, pad):
        sink = Gst.ElementFactory.make("fakesink")
        pipeline.add(sink)
        sink.sync_state_with_parent()
        pad.add_probe(Gst.PadProbeType.EVENT_DOWNSTREAM | Gst.PadProbeType.BUFFER, on_data)
        pad.link(sink.get_static_pad("sink"))

    demux.connect("pad-added", on_pad)
    pipeline.set_state(Gst.State.PAUSED)
    bus = pipeline.get_bus()
    error = None
    # Up to the first buffer: by then the demuxer has sent every tag it found in the file's headers,
    # those it found through the seek head behind the clusters included.
    for _ in range(200):
        message = bus.timed_pop_filtered(50 * Gst.MSECOND, Gst.MessageType.ERROR | Gst.MessageType.EOS)
        if message is not None and message.type == Gst.MessageType.ERROR:
            error = message.parse_error()[0].message
        if message is not None or flowing:
            break
    else:
        error = "no data in 10 s"
    pipeline.set_state(Gst.State.NULL)
    pairs = []
    first = min((pad for pad, _ in lists), default=None)
    for (pad, _), tags in lists.items():
        if pad != first:
            continue
        for i in range(tags.n_tags()):
            name = tags.nth_tag_name(i)
            for k in range(tags.get_tag_size(name)):
                pairs.append([name, text_of(tags.get_value_index(name, k))])
    out = {"error": error} if error else {"tags": sorted(pairs)}
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv[1])
