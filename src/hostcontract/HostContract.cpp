#include "HostContract.h"

#include "platform/SysUtils.h"

namespace lf {

std::string HostItemName(std::string_view URL, std::string_view LocalName)
{
    std::string Item;
    Item.reserve(URL.size() + LocalName.size() + 5);
    Item += '"';
    for (const char C : URL) {
        if (C == '"')
            Item += "%22";
        else
            Item += C;
    }
    Item += '"';
    if (!LocalName.empty()) {
        Item += ",\"";
        Item += LocalName;
        Item += '"';
    }
    return Item;
}

std::optional<THostRequest> ParseHostItem(std::string_view Item)
{
    if (Item.size() < 2 || Item.front() != '"')
        return std::nullopt;
    const std::size_t Close = Item.find('"', 1);
    if (Close == std::string_view::npos)
        return std::nullopt;
    THostRequest Request;
    Request.URL = std::string(Item.substr(1, Close - 1));
    const std::string_view Rest = Item.substr(Close + 1);
    if (Rest.empty())
        return Request;
    if (Rest.size() < 3 || Rest.substr(0, 2) != ",\"" || Rest.back() != '"')
        return std::nullopt;
    Request.LocalName = std::string(Rest.substr(2, Rest.size() - 3));
    return Request;
}

THostReply HostReplyOf(const std::optional<std::string>& Data)
{
    THostReply Reply;
    if (!Data)
        return Reply;
    const std::string_view Text = std::string_view(*Data).substr(0, Data->find('\0'));
    Reply.Kind = Text.empty() ? THostReplyKind::hrAccepted : THostReplyKind::hrError;
    Reply.Text = std::string(Text);
    return Reply;
}

std::string AppToStart(std::string_view HostExePath)
{
    const std::string Ext = ExtractFileExt(HostExePath);
    return std::string(HostExePath.substr(0, HostExePath.size() - Ext.size()));
}

} // namespace lf
