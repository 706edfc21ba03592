#include "support/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vevez {
namespace {

TEST(Url, RedactMasksEveryUserInfo) {
  struct Case {
    const char* text;
    const char* redacted;
  };
  for (const Case& c : std::vector<Case>{
           {"https://host/x.git", "https://host/x.git"},
           {"https://user:token@host/x.git", "https://***@host/x.git"},
           {"https://token@host/x.git", "https://***@host/x.git"},
           {"file://user:pw@localhost/srv/x.git", "file://***@localhost/srv/x.git"},
           {"https://user:p@ss:w@rd@host:8443/x", "https://***@host:8443/x"},
           {"https://u:p@host", "https://***@host"},
           {"git clone --quiet --bare https://a:b@h/x.git /cache/x.git failed:\nfatal: https://c:d@h/y: denied",
            "git clone --quiet --bare https://***@h/x.git /cache/x.git failed:\nfatal: https://***@h/y: denied"},
           {"`https://a:b@h/x` and \"ssh://git:k@h2/y\"", "`https://***@h/x` and \"ssh://***@h2/y\""},
           {"git@host:owner/repo.git", "git@host:owner/repo.git"},
           {"not a url: a@b, ://x@y, 1://p@q", "not a url: a@b, ://x@y, 1://p@q"},
           {"https://host/path@with-at", "https://host/path@with-at"},
       }) {
    EXPECT_EQ(url::redact(c.text), c.redacted) << c.text;
  }
}

TEST(Url, WithoutUserInfo) {
  struct Case {
    const char* url;
    const char* plain;
  };
  for (const Case& c : std::vector<Case>{
           {"https://host/x.git", "https://host/x.git"},
           {"https://user:token@host/x.git", "https://host/x.git"},
           {"file://user:pw@localhost/srv/x.git", "file://localhost/srv/x.git"},
           {"https://user:p@ss:w@host/x", "https://host/x"},
           {"ssh://git@host/x", "ssh://host/x"},
           {"git@host:owner/repo.git", "git@host:owner/repo.git"},
           {"/srv/git/x.git", "/srv/git/x.git"},
       }) {
    EXPECT_EQ(url::without_userinfo(c.url), c.plain) << c.url;
  }
}

}  // namespace
}  // namespace vevez
