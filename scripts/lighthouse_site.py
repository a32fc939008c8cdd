#!/usr/bin/env python3
"""Builds the site of a 300-vehicle catalog, serves it on 127.0.0.1 and measures it (see lighthouse.sh)."""

import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "website"))
import browser_test  # noqa: E402  (the same catalog as the browser test)

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

CHROME_FLAGS = ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run"]
PAGES = {"indice": "index.html", "vehiculo": "vehiculo/mazda-2005-t-1000.html"}


def main():
    tesmar, tools = sys.argv[1], sys.argv[2]
    browser_test.TESMAR = tesmar
    work = tempfile.mkdtemp(prefix="tesmar-lighthouse-")
    try:
        # The browser test's fixture makes the catalog and the site and starts the server and the browser.
        case = browser_test.SiteInBrowserTest
        case.setUpClass()
        try:
            failed = False
            for name, page in PAGES.items():
                url = case.base + page
                report = os.path.join(work, name + ".json")
                subprocess.run([os.path.join(tools, "node_modules", ".bin", "lighthouse"), url,
                                "--quiet", "--output=json", f"--output-path={report}",
                                "--only-categories=performance,accessibility,best-practices,seo",
                                "--chrome-flags=" + " ".join(CHROME_FLAGS + [f"--user-data-dir={work}/lh-{name}"])],
                               check=True, env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"))
                with open(report, encoding="utf-8") as f:
                    result = json.load(f)
                scores = {key: round(category["score"] * 100) for key, category in result["categories"].items()}
                print(f"{name}: Lighthouse {scores}")
                for key, category in result["categories"].items():
                    for ref in category["auditRefs"]:
                        audit = result["audits"][ref["id"]]
                        if ref["weight"] > 0 and audit.get("score") is not None and audit["score"] < 1:
                            print(f"    {key}: {ref['id']} {audit['score']} {audit.get('displayValue', '')}")
                goals = {"performance": 95, "accessibility": 100, "best-practices": 100, "seo": 100}
                failed |= any(scores[key] < goal for key, goal in goals.items())

                case.driver.get(url)
                with open(os.path.join(tools, "node_modules", "axe-core", "axe.min.js"), encoding="utf-8") as f:
                    case.driver.execute_script(f.read())
                violations = case.driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "axe.run(document).then(r => done(r.violations.map(v => v.id + ': ' + v.nodes.length)));")
                print(f"{name}: axe-core {len(violations)} violations {violations}")
                failed |= bool(violations)
        finally:
            case.tearDownClass()
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
