/*
 * Prints the title and text of a message to standard error, flushed at once, and answers without
 * waiting for anyone.
 */
#include "platform/messagebox.h"

#include <cstdio>

MessageAnswer StderrMessageBoxes::show(const MessageRequest &request)
{
    QByteArray line = "message: " + request.title.toUtf8() + ": " + request.text.toUtf8() + '\n';
    fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    fflush(stderr);
    return request.buttons == MessageRequest::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}
