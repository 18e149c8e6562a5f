#pragma once

#include <QString>

// The page dispatcher as the web server sees it.
class PageRouter
{
public:
    virtual ~PageRouter() = default;
    // Performs the page's action for the request target (path with query, as
    // sent) on a client slot and returns the page text, possibly empty.
    virtual QString Router(const QString &target, int slot, const QString &postBody) = 0;
};
