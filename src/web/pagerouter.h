#pragma once

#include "web/pagebytes.h"

#include <QString>

// What the page dispatcher needs of one page request.
struct PageRequest {
    QString target; // the path with its query, as sent, not decoded
    QString body; // the trimmed form body of a POST, empty otherwise
    // The Host value for the page: the last one that the request's connection slot received.
    QString host;
    // The request came from a page of another site: it is answered as without its form.
    bool crossSite = false;
};

// The page dispatcher as the web server sees it.
class PageRouter
{
public:
    virtual ~PageRouter() = default;
    // Performs the page's action for the request and returns the page, possibly empty.
    virtual PageBytes Router(const PageRequest &request) = 0;
};
