/* Standard output's buffer (output.h). */
#include "output.h"

static char out_buf[512];
static size_t out_len;
static rt_writer out_write;
static int out_each_line;

void rt_output_start(rt_writer write, int each_line) {
    out_len = 0;
    out_write = write;
    out_each_line = each_line;
}

void rt_output_flush(void) {
    // With no writer set the text is dropped, since the length is reset either way.
    if (out_len && out_write) out_write(out_buf, out_len);
    out_len = 0;
}

static void out_byte(char c) {
    // Room is made before the store: byte 513 first sends out the 512 held.
    if (out_len == sizeof out_buf) rt_output_flush();
    out_buf[out_len++] = c;
}

void rt_output_put(const char *text, size_t len) {
    for (size_t i = 0; i < len; i++) {
        // A CR can take the buffer's last byte, its LF then opening the next write.
        if (text[i] == '\n') out_byte('\r');
        out_byte(text[i]);
        if (text[i] == '\n' && out_each_line) rt_output_flush();
    }
}
