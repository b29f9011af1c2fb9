/*
 * Fetches a selection by asking its owner to put the data into a property on a window of our own,
 * then reading that property out piece by piece. Forms and Read both run Transfer, which watches
 * the owner, asks for the form, peeks at the answer's type and size, and hands the bytes to a
 * sink: a byte list for the names, a memory file for the content. Connection keeps what these
 * steps share: the window, the owner, the atoms and the progress clock. Their order matters, since
 * the owner must be watched before it is asked, and deleting the property moves a transfer in
 * parts on.
 */
#include "platform/x11selection.h"

#include "platform/sealedfile.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// xcb hands replies and events over as malloc'd blocks that the caller owns, so they go back
// through free, not delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The most of a property asked for at once, in 32-bit units (4 MB).
constexpr uint32_t kPieceWords = uint32_t(1) << 20;
// The most bytes the owner's list of forms may take.
constexpr qint64 kMostFormsBytes = qint64(64) << 10;

// Where the bytes of a transfer go; anything but Read ends it.
using Sink = std::function<SelectionEnd(const char* data, qint64 size)>;

}  // namespace

// One connection with its window, used for every transfer of a reader. Open sets window last, so a
// window of XCB_NONE marks a setup that did not finish.
struct X11SelectionReader::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = XCB_NONE;   // ours: the requestor, the property's holder
    xcb_window_t owner = XCB_NONE;    // the selection's owner, watched while read
    xcb_atom_t selection = XCB_NONE;
    // The same property receives every answer, so Convert clears it before each request.
    xcb_atom_t property = XCB_NONE;
    // The type that marks an answer as a transfer in parts rather than the data itself.
    xcb_atom_t incr = XCB_NONE;
    SelectionBounds bounds;
    std::function<bool()> stopped;
    QElapsedTimer progress;   // since the transfer last moved

    ~Connection()
    {
        if (c) {
            if (window != XCB_NONE)
                xcb_destroy_window(c, window);
            // A connection that failed to open still has to be released this way, so only c is
            // tested here, not its error state.
            xcb_disconnect(c);
        }
    }

    // Also turns false when the connection dies later: the transfer under way ends as Broken, and
    // the next call of Forms or Read as NoDisplay.
    bool Usable() const { return c && window != XCB_NONE && !xcb_connection_has_error(c); }

    // The 0 (only_if_exists off) makes the server create a name it does not know, so XCB_NONE here
    // means that no reply came.
    xcb_atom_t Atom(const QByteArray& name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_NONE);
    }

    void Open(const QByteArray& selectionName)
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (!c || xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Steps to the screen the display name chose: for ":0.1" screenNumber is 1, so the
        // iterator moves once.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem <= 0)
            return;
        selection = Atom(selectionName);
        property = Atom("OVX_SELECTION_BYTES");
        incr = Atom("INCR");
        if (selection == XCB_NONE || property == XCB_NONE || incr == XCB_NONE)
            return;
        const xcb_window_t id = xcb_generate_id(c);
        // Without this mask the server would not report new parts written to our property, and a
        // transfer in parts would end as Stalled.
        const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
        xcb_flush(c);
        window = id;
    }

    // The selection's owner now, watched for its going (DestroyNotify).
    SelectionEnd WatchOwner()
    {
        Reply<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        if (!r)
            return SelectionEnd::Broken;
        owner = r->owner;
        if (owner == XCB_NONE)
            return SelectionEnd::NoOwner;
        // The mask belongs to this connection alone, so the events the owner selects on its own
        // window are not disturbed.
        const uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        // The checked request waits for the server's verdict: an error means the window went away
        // between the two requests, when no DestroyNotify could reach us any more.
        if (xcb_generic_error_t* e =
                xcb_request_check(c, xcb_change_window_attributes_checked(c, owner, XCB_CW_EVENT_MASK, events))) {
            std::free(e);
            return SelectionEnd::OwnerGone;
        }
        return SelectionEnd::Read;
    }

    // Waits for an event that match takes; Read when one came.
    SelectionEnd Wait(const std::function<bool(xcb_generic_event_t*)>& match)
    {
        const int fd = xcb_get_file_descriptor(c);
        for (;;) {
            // The queue is emptied before poll, because events read in along with an earlier reply
            // already sit in xcb's memory and would not wake the descriptor. Events that match
            // refuses are freed and lost to later waits.
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                const Reply<xcb_generic_event_t> held(e);
                // The top bit marks events sent by another client, as a SelectionNotify is, so it
                // is masked off before comparing types.
                const uint8_t type = e->response_type & 0x7f;
                if (type == XCB_DESTROY_NOTIFY && reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == owner)
                    return SelectionEnd::OwnerGone;
                if (match(e))
                    return SelectionEnd::Read;
            }
            if (xcb_connection_has_error(c))
                return SelectionEnd::Broken;
            if (stopped && stopped())
                return SelectionEnd::Stopped;
            // Wait never restarts the clock; Transfer does, when the owner answers and at each new
            // part. With a stallMs of 5000, parts arriving 4 s apart can go on for any length of
            // time.
            if (progress.elapsed() >= bounds.stallMs)
                return SelectionEnd::Stalled;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, kSelectionTurnMs);
        }
    }

    // Asks the owner for target into our property; Read with *into the
    // property it answered in (None: it refused).
    SelectionEnd Convert(xcb_atom_t target, xcb_atom_t* into)
    {
        // Clears what an abandoned transfer may have left, so that old bytes are not taken for
        // this answer.
        xcb_delete_property(c, window, property);
        xcb_convert_selection(c, window, selection, target, property, XCB_CURRENT_TIME);
        // Requests sit in xcb's output buffer until flushed, and Wait does not flush.
        xcb_flush(c);
        *into = XCB_NONE;
        return Wait([&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            // A late answer to an earlier request for another form is passed over here.
            if (n->requestor != window || n->selection != selection || n->target != target)
                return false;
            *into = n->property;
            return true;
        });
    }

    // The property's type and size in bytes, nothing of it read.
    bool Peek(xcb_atom_t prop, xcb_atom_t* type, qint64* size)
    {
        // Asking for a length of 0 returns no data, so bytes_after is the size of the whole
        // property.
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        if (!r)
            return false;
        *type = r->type;
        *size = qint64(r->bytes_after);
        return true;
    }

    // The whole property into sink, piece by piece, then deleted (which, in
    // a transfer in parts, asks the owner for the next part).
    SelectionEnd Take(xcb_atom_t prop, const Sink& sink, qint64* got)
    {
        uint32_t offset = 0;
        *got = 0;
        for (;;) {
            Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, prop, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceWords), nullptr));
            if (!r)
                return SelectionEnd::Broken;
            const int length = xcb_get_property_value_length(r.get());
            if (length > 0) {
                const SelectionEnd end =
                    sink(static_cast<const char*>(xcb_get_property_value(r.get())), qint64(length));
                if (end != SelectionEnd::Read)
                    return end;
                *got += length;
            }
            if (r->bytes_after == 0)
                break;
            // More is left, but offsets count 4-byte units: an odd length could not be continued
            // exactly, and an empty piece would repeat the same request for ever.
            if (length <= 0 || length % 4 != 0)
                return SelectionEnd::Broken;
            // After a full piece the offset grows by 1048576 units (4 MB), so a 9 MB property
            // takes three requests.
            offset += uint32_t(length / 4);
        }
        // Deleted only once sink has taken every piece; an early return leaves the property in
        // place, so the owner is not asked for another part.
        xcb_delete_property(c, window, prop);
        xcb_flush(c);
        return SelectionEnd::Read;
    }

    // target's bytes, whole, into sink; limit bounds them.
    SelectionEnd Transfer(xcb_atom_t target, qint64 limit, const Sink& sink, qint64* total)
    {
        *total = 0;
        progress.start();
        SelectionEnd end = WatchOwner();
        if (end != SelectionEnd::Read)
            return end;
        xcb_atom_t prop = XCB_NONE;
        end = Convert(target, &prop);
        if (end != SelectionEnd::Read)
            return end;
        if (prop == XCB_NONE)
            return SelectionEnd::Empty;
        progress.start();
        xcb_atom_t type = XCB_NONE;
        qint64 size = 0;
        if (!Peek(prop, &type, &size))
            return SelectionEnd::Broken;
        // Counts the bytes really received, across all parts, so the limit holds even if the
        // property's size differs from what Peek saw.
        const Sink bounded = [&](const char* data, qint64 n) {
            if (*total + n > limit)
                return SelectionEnd::TooLarge;
            *total += n;
            return sink(data, n);
        };
        qint64 got = 0;
        if (type != incr) {
            if (size > limit)
                return SelectionEnd::TooLarge;
            end = Take(prop, bounded, &got);
            return end != SelectionEnd::Read ? end : *total == 0 ? SelectionEnd::Empty : SelectionEnd::Read;
        }
        // A transfer in parts: the property holds the size it announces (no
        // more than a lower bound), and its deletion asks for the first part.
        quint32 announced = 0;
        end = Take(prop, [&](const char* data, qint64 n) {
            // A property shorter than four bytes leaves announced at 0; the limit is then enforced
            // on the parts alone.
            if (n >= qint64(sizeof announced))
                std::memcpy(&announced, data, sizeof announced);
            return SelectionEnd::Read;
        }, &got);
        if (end != SelectionEnd::Read)
            return end;
        if (qint64(announced) > limit)
            return SelectionEnd::TooLarge;
        for (;;) {
            end = Wait([&](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
                // Our own deletions raise PropertyNotify too, with the state Deleted; only a new
                // value means that a part has arrived.
                return n->window == window && n->atom == prop && n->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (end != SelectionEnd::Read)
                return end;
            progress.start();
            if (!Peek(prop, &type, &size))
                return SelectionEnd::Broken;
            // Refuses a part before reading it: with a limit of 10 and 6 bytes taken, a part of 5
            // makes 11 and ends the transfer.
            if (*total + size > limit)
                return SelectionEnd::TooLarge;
            end = Take(prop, bounded, &got);
            if (end != SelectionEnd::Read)
                return end;
            if (got == 0)   // the empty part ends it
                return *total == 0 ? SelectionEnd::Empty : SelectionEnd::Read;
        }
    }
};

// Does not report a failed connection; Forms and Read find it through Usable and answer NoDisplay.
X11SelectionReader::X11SelectionReader(const QByteArray& selection, const SelectionBounds& bounds,
                                       std::function<bool()> stopped)
    : x_(std::make_unique<Connection>())
{
    x_->bounds = bounds;
    x_->stopped = std::move(stopped);
    x_->Open(selection);
}

// Defined here because unique_ptr needs the whole Connection type to destroy it, and the header
// only declares it.
X11SelectionReader::~X11SelectionReader() = default;

QStringList X11SelectionReader::Forms(SelectionEnd* end)
{
    if (!x_->Usable()) {
        *end = SelectionEnd::NoDisplay;
        return {};
    }
    QByteArray list;
    qint64 total = 0;
    *end = x_->Transfer(x_->Atom("TARGETS"), kMostFormsBytes, [&](const char* data, qint64 n) {
        list.append(data, n);
        return SelectionEnd::Read;
    }, &total);
    if (*end != SelectionEnd::Read)
        return {};
    // Atoms, 32 bits each; their names asked all at once, then answered.
    const int count = int(list.size() / 4);
    // All the requests go out before the first reply is read, so a long list costs about one round
    // trip instead of one for each name.
    std::vector<xcb_get_atom_name_cookie_t> asked;
    for (int i = 0; i < count; ++i) {
        xcb_atom_t atom = XCB_NONE;
        // Whole atoms only: a list of 10 bytes gives two, and the last 2 bytes are ignored.
        std::memcpy(&atom, list.constData() + 4 * i, 4);
        asked.push_back(xcb_get_atom_name(x_->c, atom));
    }
    QStringList forms;
    for (const xcb_get_atom_name_cookie_t& cookie : asked) {
        Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(x_->c, cookie, nullptr));
        // An atom the server cannot name is left out, so the result may be shorter than count.
        if (r)
            forms << QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    }
    return forms;
}

SelectionForm X11SelectionReader::Read(const QString& form, qint64 limit)
{
    SelectionForm answer;
    if (!x_->Usable()) {
        answer.end = SelectionEnd::NoDisplay;
        return answer;
    }
    // Latin-1 both here and in Forms, so a name taken from that list leads back to the same atom.
    const xcb_atom_t target = x_->Atom(form.toLatin1());
    if (target == XCB_NONE) {
        answer.end = SelectionEnd::Broken;
        return answer;
    }
    const int fd = NewSealableMemoryFile("clipboard");
    if (fd < 0) {
        answer.end = SelectionEnd::NoMemory;
        return answer;
    }
    // A positive limit replaces maxBytes for this form; 0 or less falls back to it.
    answer.end = x_->Transfer(target, limit > 0 ? limit : x_->bounds.maxBytes, [fd](const char* data, qint64 n) {
        return WriteWhole(fd, data, n) ? SelectionEnd::Read : SelectionEnd::NoMemory;
    }, &answer.bytes);
    if (answer.end != SelectionEnd::Read) {
        ::close(fd);
        // Transfer has counted the bytes that came before the failure; they are dropped with the
        // file, so the count goes back to 0.
        answer.bytes = 0;
        return answer;
    }
    answer.file = SealedFileOf(fd);
    if (!answer.file)
        answer.end = SelectionEnd::NoMemory;
    return answer;
}
