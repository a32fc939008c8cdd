#!/usr/bin/env python3
"""The web site of a 300-vehicle catalog in a real browser: Debian's chromium, headless, driven through
chromedriver, on the site served by a local HTTP server on 127.0.0.1.

Usage: browser_test.py TESMAR_EXECUTABLE [SCREENSHOT_FOLDER]
"""

import functools
import html.parser
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

TESMAR = None
SHOTS = None
SOURCE = os.path.dirname(os.path.abspath(__file__))
PHOTOS = os.path.join(SOURCE, "..", "..", "assets", "jpg")

BRANDS = ["Mazda", "Renault", "Chevrolet", "Kia", "Toyota", "Nissan"]
CITIES = ["Bogotá", "Medellín", "Cali", "Cartagena", "Bucaramanga"]
TYPES = ["Sedán", "Hatchback", "Camioneta"]
GALLERY_PHOTOS = 8


def catalog_vehicles():
    vehicles = []
    for i in range(300):
        vehicles.append({
            "Codigo": f"T-{1000 + i}",
            "Fecha": f"2026-{1 + i % 12:02d}-{1 + i % 28:02d}",
            "Marca": BRANDS[i % len(BRANDS)],
            "Tipo": TYPES[i % len(TYPES)],
            "Modelo": str(2005 + i % 20),
            "Precio": f"$ {(15 + (i * 37) % 90) * 1_000_000:,}".replace(",", "."),
            "Ciudad": CITIES[i % len(CITIES)],
            "Kilometraje": f"{(i * 7919) % 200_000:,}".replace(",", "."),
            "Observaciones": "Único dueño.\n</script><img src=x onerror=alert(1)>" if i % 50 == 0 else "Al día.",
            "Foto": ["mazda3-2012.jpg", "logan-2016.jpg", "sportage-2014.JPG", "", "no-esta.jpg"][i % 5],
            "Vendido": "Si" if i % 10 == 3 else "No",
        })
    return vehicles


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def price_of(text):
    digits = re.sub(r"[^0-9]", "", text)
    return int(digits) if digits else None


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.links.append(value)
            if name == "srcset" and value:
                self.links += [part.strip().split(" ")[0] for part in value.split(",")]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class SiteInBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tesmar-sitio-")
        catalog = os.path.join(cls.work, "catalogo")
        os.makedirs(os.path.join(catalog, "jpg"))
        for name in os.listdir(PHOTOS):
            shutil.copy(os.path.join(PHOTOS, name), os.path.join(catalog, "jpg", name))
        cls.vehicles = catalog_vehicles()
        with open(os.path.join(catalog, "tesmar.xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Catalogo>\n')
            for v in cls.vehicles:
                f.write("<Vehiculo>" + "".join(f"<{k}>{escape(val)}</{k}>" for k, val in v.items()) + "</Vehiculo>\n")
            f.write("</Catalogo>\n")
        with open(os.path.join(catalog, "sitio.ini"), "w", encoding="utf-8") as f:
            f.write("[concesionario]\nnombre=Torvane Autos\ntelefonos=601 555 1234\nwhatsapp=+57 310 555 0000\n"
                    "correo=ventas@torvane.example\nciudad=Bogotá\ndireccion=Calle 80 # 24-10\n"
                    "direccion_publica=https://torvane.example/autos/\nmoneda=COP\n")
        cls.site = os.path.join(cls.work, "web")
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env["HOME"] = cls.work

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run", "--hide-scrollbars",
                     f"--user-data-dir={os.path.join(cls.work, 'perfil')}"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

        # The first vehicle gets a gallery of phone-sized pictures, made by the browser from the sample photos
        # and added as the dealer would from the command line.
        cls.driver.set_window_size(1280, 960)
        pictures = []
        for k in range(GALLERY_PHOTOS):
            page = os.path.join(cls.work, "foto.html")
            with open(page, "w", encoding="utf-8") as f:
                f.write(f"<body style='margin:0'><img src='catalogo/jpg/{sorted(os.listdir(PHOTOS))[k % 3]}' "
                        f"style='width:100vw;height:100vh;object-fit:cover;filter:hue-rotate({k * 40}deg)'>")
            cls.driver.get("file://" + urllib.parse.quote(page))
            WebDriverWait(cls.driver, 10).until(
                lambda d: d.execute_script("return document.images[0].complete && document.images[0].naturalWidth"))
            pictures.append(os.path.join(cls.work, f"foto {k}.png"))
            cls.driver.save_screenshot(pictures[-1])
        for arguments in (["--agregar-fotos", "T-1000"] + pictures, ["--sitio-web", cls.site]):
            made = subprocess.run([TESMAR, "--catalogo", catalog] + arguments, env=env,
                                  capture_output=True, text=True, timeout=300)
            if made.returncode != 0:
                raise RuntimeError(made.stdout + made.stderr)

        handler = functools.partial(QuietHandler, directory=cls.site)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}/"
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.driver.set_window_size(1280, 800)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def console_errors(self):
        return [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def cards(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#tarjetas .tarjeta")

    def count_text(self):
        return self.driver.find_element(By.ID, "cuenta").text

    def show_all_cards(self):
        while True:
            more = self.driver.find_element(By.ID, "mas")
            if not more.is_displayed():
                return
            self.driver.find_element(By.ID, "ver-mas").click()

    def test_search_brand_and_order_narrow_the_cards(self):
        d = self.driver
        d.get(self.base + "index.html")
        on_sale = len(self.vehicles)  # the sold ones are shown too, marked
        self.assertEqual(self.count_text(), f"{on_sale} vehículos")
        self.assertEqual(len(self.cards()), 60)

        # A word without its accent finds the city with it.
        box = d.find_element(By.ID, "buscar")
        box.send_keys("medellin")
        expected = [v for v in self.vehicles if v["Ciudad"] == "Medellín"]
        WebDriverWait(d, 10).until(lambda _: self.count_text() == f"{len(expected)} vehículos")
        self.show_all_cards()
        self.assertEqual(len(self.cards()), len(expected))
        self.assertTrue(all("Medellín" in card.text for card in self.cards()))

        Select(d.find_element(By.ID, "marca")).select_by_visible_text("Kia")
        expected = [v for v in expected if v["Marca"] == "Kia"]
        WebDriverWait(d, 10).until(lambda _: self.count_text() == f"{len(expected)} vehículos")
        self.assertGreater(len(expected), 0)
        titles = sorted(card.find_element(By.CLASS_NAME, "titulo").text for card in self.cards())
        self.assertEqual(titles, sorted(f"Kia {v['Modelo']}" for v in expected))

        Select(d.find_element(By.ID, "orden")).select_by_value("precio-asc")
        prices = [price_of(card.find_element(By.CLASS_NAME, "precio").text) for card in self.cards()]
        self.assertEqual(prices, sorted(prices))
        self.assertEqual(len(prices), len(expected))

        # The sold ones can be hidden.
        d.find_element(By.CSS_SELECTOR, ".mas-filtros summary").click()
        d.find_element(By.ID, "ocultar-vendidos").click()
        expected = [v for v in expected if v["Vendido"] == "No"]
        WebDriverWait(d, 10).until(lambda _: self.count_text() == f"{len(expected)} vehículos")
        self.assertEqual(self.console_errors(), [])

    def test_vehicle_page_contacts_and_search_engine_data(self):
        d = self.driver
        v = self.vehicles[0]
        d.get(self.base + "vehiculo/mazda-2005-t-1000.html")
        links = [a.get_attribute("href") for a in d.find_elements(By.CSS_SELECTOR, ".acciones a")]
        self.assertIn("tel:6015551234", links)
        whatsapp = [link for link in links if link.startswith("https://wa.me/573105550000?text=")]
        self.assertEqual(len(whatsapp), 1)
        text = urllib.parse.parse_qs(urllib.parse.urlparse(whatsapp[0]).query)["text"][0]
        self.assertIn("Mazda Sedán 2005", text)
        self.assertIn("T-1000", text)
        self.assertTrue(any(link.startswith("mailto:ventas@torvane.example?subject=") for link in links))

        data = json.loads(d.find_element(By.CSS_SELECTOR, 'script[type="application/ld+json"]')
                          .get_attribute("textContent"))
        self.assertEqual(data["@type"], "Car")
        self.assertEqual(data["offers"]["price"], price_of(v["Precio"]))
        self.assertEqual(data["offers"]["priceCurrency"], "COP")
        self.assertEqual(data["offers"]["seller"]["@type"], "AutoDealer")
        # The gallery: the cover large, the others below it, every picture loaded (the lazy ones once scrolled to).
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, ".portada img")), 1)
        others = d.find_elements(By.CSS_SELECTOR, ".galeria img")
        self.assertEqual(len(others), GALLERY_PHOTOS - 1)
        self.assertEqual(others[-1].get_attribute("alt"), f"Mazda Sedán 2005, foto {GALLERY_PHOTOS} de {GALLERY_PHOTOS}")
        d.execute_script("arguments[0].scrollIntoView()", others[-1])
        for img in [d.find_element(By.CSS_SELECTOR, ".portada img")] + others:
            WebDriverWait(d, 10).until(lambda _: d.execute_script("return arguments[0].complete && "
                                                                  "arguments[0].naturalWidth > 0", img))
            self.assertIn("/img/galeria/", img.get_attribute("currentSrc"))
        self.assertEqual(len(data["image"]), GALLERY_PHOTOS)
        self.assertTrue(all(url.startswith("https://torvane.example/autos/img/galeria/") for url in data["image"]))
        self.assertEqual(d.find_element(By.CSS_SELECTOR, 'meta[property="og:image"]').get_attribute("content"),
                         data["image"][0])
        # The hostile remark is shown as text, and ran nothing.
        self.assertIn("</script><img src=x onerror=alert(1)>", d.find_element(By.CSS_SELECTOR, ".detalle").text)
        self.assertEqual(d.find_elements(By.CSS_SELECTOR, ".detalle img"), [])
        self.assertEqual(self.console_errors(), [])

    def test_every_link_and_picture_resolves(self):
        pages = ["index.html", "404.html"] + [f"vehiculo/{name}" for name in os.listdir(os.path.join(self.site, "vehiculo"))]
        pages += [name for name in os.listdir(self.site) if name.startswith("pagina-")]
        checked = set()
        for page in pages:
            with open(os.path.join(self.site, page), encoding="utf-8") as f:
                parser = Links()
                parser.feed(f.read())
            for link in parser.links:
                target = urllib.parse.urljoin(self.base + page, link)
                if not target.startswith(self.base) or target in checked:
                    continue
                checked.add(target)
                with self.subTest(page=page, link=link):
                    with urllib.request.urlopen(target.split("#")[0]) as answer:
                        self.assertEqual(answer.status, 200)
        self.assertGreater(len(checked), 300)

    def test_screenshots(self):
        if not SHOTS:
            self.skipTest("no folder for screenshots given")
        os.makedirs(SHOTS, exist_ok=True)
        for width, height in ((390, 844), (1280, 800)):
            self.driver.set_window_size(width, height)
            for name, page in (("indice", "index.html"), ("vehiculo", "vehiculo/mazda-2005-t-1000.html")):
                self.driver.get(self.base + page)
                # The pictures at the top painted, as a buyer sees them once loaded.
                self.driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "Promise.all([...document.images].filter(i => i.loading !== 'lazy')"
                    ".map(i => i.decode().catch(() => 0))).then(() => requestAnimationFrame(() => done()));")
                self.assertTrue(self.driver.save_screenshot(os.path.join(SHOTS, f"{name}-{width}x{height}.png")))
        self.driver.set_window_size(1280, 800)


if __name__ == "__main__":
    TESMAR = os.path.abspath(sys.argv[1])
    SHOTS = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=[sys.argv[0], "-v"])
