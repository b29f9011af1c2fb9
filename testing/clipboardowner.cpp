// Another program holding the X clipboard, for the tests of its read: it owns
// CLIPBOARD, prints "ready" once it does, and answers requests as its mode says.
//
//   clipboardowner MODE TARGET FILE [BYTES]
//     serve       FILE's bytes under TARGET (in parts past kPart)
//     emptyfirst  the first request for TARGET answered with no bytes, later ones served
//     slow        BYTES bytes (FILE's first, then filler) in parts, one every kSlowMs
//     dies        FILE's bytes in parts; gone after the second part
//     silent      never answers a request
//     undersized  announces 1 byte, then serves FILE's bytes in parts
// TARGETS lists TARGETS and TARGET (and UTF8_STRING when OVX_OWNER_TEXT is set,
// served with that text).
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes the CLIPBOARD selection with a window of its own and answers other clients' requests from
// one event loop until it loses the selection or the connection ends. A small answer is one
// property write followed by a notice. A larger one follows the INCR protocol: a size is
// announced, then each deletion of the property by the requestor draws the next part, and an empty
// part ends it. The variables declared before the loop describe a single transfer, so a new one in
// parts replaces one still under way.
constexpr size_t kPart = 64 * 1024;
constexpr int kSlowMs = 5;

xcb_connection_t* c;

// Asks the server and waits for the reply at once. The 0 passed for only-if-exists makes the
// server create a name it does not know; the result is 0 only when no reply came.
xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

// Tells the requestor its request is answered, echoing the request's own fields. The property must
// be written before this, since the requestor reads it on the notice; XCB_NONE as property means
// refusal. The flush also pushes out the property write queued before it.
void Notify(const xcb_selection_request_event_t* q, xcb_atom_t property)
{
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = q->time;
    n.requestor = q->requestor;
    n.selection = q->selection;
    n.target = q->target;
    n.property = property;
    xcb_send_event(c, 0, q->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string mode = argv[1];
    std::ifstream in(argv[3], std::ios::binary);
    // A file that cannot be opened gives empty data, not an error.
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t total = data.size();
    // The total may exceed the file's length; piece fills the difference.
    if (mode == "slow" && argc > 4)
        total = size_t(std::strtoull(argv[4], nullptr, 10));
    const char* text = std::getenv("OVX_OWNER_TEXT");

    c = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure, so the connection itself has to be asked.
    if (xcb_connection_has_error(c))
        return 3;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t win = xcb_generate_id(c);
    // Never mapped: the window exists only to own the selection and receive its events.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = Atom("CLIPBOARD"), targets = Atom("TARGETS"), incr = Atom("INCR"),
                     target = Atom(argv[2]), utf8 = Atom("UTF8_STRING");
    xcb_set_selection_owner(c, win, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("ready\n");
    // Stdout into a pipe is buffered in full, so without the flush the line would stay here while
    // the loop waits.
    std::fflush(stdout);

    int asked = 0;
    // The transfer in parts under way.
    xcb_window_t to = XCB_NONE;
    xcb_atom_t into = XCB_NONE;
    size_t sent = 0;
    int parts = 0;
    // Gives n bytes from offset at: the file's where it has them, 'x' beyond its end. With a
    // 10-byte file, piece(8, 4) is the last two bytes and "xx".
    auto piece = [&](size_t at, size_t n) {
        std::vector<char> out(n, 'x');
        for (size_t i = 0; i < n && at + i < data.size(); ++i)
            out[i] = data[at + i];
        return out;
    };
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        // The top bit only marks events sent by another client; it is masked off so that those
        // compare equal too.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR)
            return 0;
        if (type == XCB_SELECTION_REQUEST) {
            const auto* q = reinterpret_cast<xcb_selection_request_event_t*>(e);
            // Swallows every request, TARGETS included, so the requestor gets no notice at all.
            if (mode == "silent") {
            } else if (q->target == targets) {
                std::vector<xcb_atom_t> list{targets, target};
                if (text)
                    list.push_back(utf8);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, XCB_ATOM_ATOM, 32,
                                    uint32_t(list.size()), list.data());
                Notify(q, q->property);
            } else if (text && q->target == utf8) {
                // Tested before TARGET, so if TARGET is itself UTF8_STRING the text wins over the
                // file.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, utf8, 8,
                                    uint32_t(std::strlen(text)), text);
                Notify(q, q->property);
            } else if (q->target == target) {
                ++asked;
                // In serve and emptyfirst exactly 65536 bytes still go whole, and 65537 go in
                // parts; the other modes use parts at any size.
                const bool parted = mode != "serve" && mode != "emptyfirst" ? true : total > kPart;
                if (mode == "emptyfirst" && asked == 1) {
                    // The property is named in the notice though it holds nothing, so this is a
                    // successful answer without data, not a refusal.
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, target, 8, 0, "");
                    Notify(q, q->property);
                } else if (!parted) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, target, 8,
                                        uint32_t(total), data.data());
                    Notify(q, q->property);
                } else {
                    const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
                    // Without this the server would not report the requestor's deletions, and no
                    // part would ever be sent. The mask is kept per client, so the requestor's own
                    // selection of events is untouched.
                    xcb_change_window_attributes(c, q->requestor, XCB_CW_EVENT_MASK, events);
                    const uint32_t announced = mode == "undersized" ? 1 : uint32_t(total);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, incr, 32, 1, &announced);
                    to = q->requestor;
                    into = q->property;
                    sent = 0;
                    parts = 0;
                    Notify(q, q->property);
                }
            } else {
                Notify(q, XCB_NONE);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            // This program's own writes raise the same event with another state; only a deletion
            // shows that the requestor has taken the last part.
            if (p->window == to && p->atom == into && p->state == XCB_PROPERTY_DELETE) {
                // Reached once the second part has been taken. The file must be longer than 65536
                // bytes, or the second part is the empty one and the transfer completes.
                if (mode == "dies" && parts == 2)
                    return 0;
                if (mode == "slow")
                    std::this_thread::sleep_for(std::chrono::milliseconds(kSlowMs));
                // Never runs below zero, since sent grows by at most what is left. A total of
                // 200000 goes as three parts of 65536, one of 3392 and an empty one; slow mode
                // waits before all five.
                const size_t n = std::min(kPart, total - sent);
                const std::vector<char> out = piece(sent, n);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, into, target, 8, uint32_t(n), out.data());
                xcb_flush(c);
                sent += n;
                ++parts;
                // The empty part ended the transfer; its own deletion must not draw another.
                if (n == 0)
                    to = XCB_NONE;
            }
        }
        // q and p point into this event, so it is freed only after they are done with.
        std::free(e);
    }
    return 0;
}
