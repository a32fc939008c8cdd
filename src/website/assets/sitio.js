// The stock page's search, filters and order, over the list of every vehicle (vehiculos.js), loaded the first
// time the buyer uses them. Without scripts the page shows its own cards and page links.
(function () {
  'use strict';

  // A picture that does not load shows the neutral placeholder instead of a broken image.
  document.addEventListener('error', function (event) {
    var img = event.target;
    if (img && img.tagName === 'IMG' && !img.dataset.sinFoto) {
      img.dataset.sinFoto = '1';
      img.removeAttribute('srcset');
      img.src = (document.body.classList.contains('vehiculo') ? '../' : '') + 'sin-foto.svg';
    }
  }, true);

  var form = document.getElementById('filtros');
  if (!form) {
    return;
  }
  var PER_PAGE = 60;
  var list = document.getElementById('tarjetas');
  var count = document.getElementById('cuenta');
  var more = document.getElementById('mas');
  var pages = document.getElementById('paginas');
  var all = null;
  var loading = false;
  var matches = [];
  var shown = 0;

  function fold(text) {
    return String(text).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  }

  function numberOf(id) {
    var value = document.getElementById(id).value;
    return value === '' ? null : Number(value);
  }

  function vehicles(n) {
    return n === 1 ? '1 vehículo' : n.toLocaleString('es') + ' vehículos';
  }

  function card(v) {
    var li = document.createElement('li');
    li.className = v.v ? 'tarjeta vendido' : 'tarjeta';
    var a = document.createElement('a');
    a.href = 'vehiculo/' + v.s + '.html';
    var photo = document.createElement('span');
    photo.className = 'foto';
    var img = document.createElement('img');
    img.src = v.f || 'sin-foto.svg';
    img.width = v.w || 186;
    img.height = v.h || 134;
    img.alt = v.f ? v.t : '';
    img.loading = 'lazy';
    img.decoding = 'async';
    photo.appendChild(img);
    if (v.v) {
      var band = document.createElement('span');
      band.className = 'banda';
      band.textContent = 'Vendido';
      photo.appendChild(band);
    }
    var summary = document.createElement('span');
    summary.className = 'resumen';
    [['titulo', v.t], ['precio', v.pt], ['datos', v.d]].forEach(function (part) {
      var span = document.createElement('span');
      span.className = part[0];
      span.textContent = part[1];
      summary.appendChild(span);
    });
    a.appendChild(photo);
    a.appendChild(summary);
    li.appendChild(a);
    return li;
  }

  function showMore() {
    var end = Math.min(shown + PER_PAGE, matches.length);
    var fragment = document.createDocumentFragment();
    for (var i = shown; i < end; i++) {
      fragment.appendChild(card(matches[i]));
    }
    list.appendChild(fragment);
    shown = end;
    more.hidden = shown >= matches.length;
  }

  function apply() {
    var words = fold(document.getElementById('buscar').value).split(/\s+/).filter(Boolean);
    var brand = document.getElementById('marca').value;
    var min = numberOf('precio-min');
    var max = numberOf('precio-max');
    var km = numberOf('km-max');
    var hideSold = document.getElementById('ocultar-vendidos').checked;
    var order = document.getElementById('orden').value;
    matches = all.filter(function (v) {
      if (brand && v.b !== brand) return false;
      if (hideSold && v.v) return false;
      if (min !== null && (v.p === null || v.p < min)) return false;
      if (max !== null && (v.p === null || v.p > max)) return false;
      if (km !== null && (v.k === null || v.k > km)) return false;
      for (var i = 0; i < words.length; i++) {
        if (v.x.indexOf(words[i]) < 0) return false;
      }
      return true;
    });
    // Vehicles without a number go last whichever way the list is ordered.
    function by(key, sign) {
      return function (a, b) {
        if (a[key] === null || b[key] === null) {
          return (a[key] === null) - (b[key] === null) || a.o - b.o;
        }
        return sign * (a[key] - b[key]) || a.o - b.o;
      };
    }
    if (order === 'precio-asc') matches.sort(by('p', 1));
    else if (order === 'precio-desc') matches.sort(by('p', -1));
    else if (order === 'km-asc') matches.sort(by('k', 1));
    else matches.sort(function (a, b) { return a.o - b.o; });
    list.textContent = '';
    shown = 0;
    count.textContent = vehicles(matches.length);
    if (pages) pages.hidden = true;
    showMore();
  }

  function load() {
    if (all) {
      apply();
      return;
    }
    if (loading) return;
    loading = true;
    // A script element, not fetch(): it also works when the page is opened from the disk.
    var script = document.createElement('script');
    script.src = 'vehiculos.js';
    script.onload = function () {
      all = (window.TESMAR_VEHICULOS || []).map(function (v) {
        v.x = fold([v.t, v.d, v.c, v.pt].join(' '));
        return v;
      });
      apply();
    };
    document.head.appendChild(script);
  }

  form.addEventListener('input', load);
  form.addEventListener('change', load);
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    load();
  });
  document.getElementById('ver-mas').addEventListener('click', showMore);
})();
